/*
 * Runs the application around one page window, made on first need, loaded with acceptable links,
 * and freed after it hides.
 */
#include "app/OrvoApplication.h"

#include "app/Links.h"
#include "window/PageWindow.h"

namespace orvo {

Glib::RefPtr<OrvoApplication> OrvoApplication::create() {
    return Glib::make_refptr_for_instance(new OrvoApplication());
}

OrvoApplication::OrvoApplication()
    : Gtk::Application("eu.drelk.Orvo", Gio::Application::Flags::HANDLES_OPEN) {}

OrvoApplication::~OrvoApplication() = default;

PageWindow& OrvoApplication::window() {
    if (!window_) {
        window_ = std::make_unique<PageWindow>();
        add_window(*window_);
        window_->signal_hide().connect([this] {
            // A held window keeps the application running, so letting go of this one allows it to
            // end.
            remove_window(*window_);
            // Destroy outside the hide handler, once GTK is done with it.
            Glib::signal_idle().connect_once([this] { window_.reset(); });
        });
    }
    return *window_;
}

void OrvoApplication::on_activate() {
    window().present();
}

void OrvoApplication::on_open(const type_vec_files& files, const Glib::ustring&) {
    bool opened = false;
    for (const auto& file : files) {
        if (auto url = Links::acceptable(file->get_uri())) {
            window().load(*url);
            opened = true;
        }
    }
    // When every link is refused, a window is still shown if there is none; an existing one is
    // left as it is.
    if (opened || !window_)
        window().present();
}

}  // namespace orvo
