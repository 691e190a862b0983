#include "library/ImportWindow.h"

#include <gtkmm/headerbar.h>
#include <gtkmm/settings.h>

#include "core/ProfileStore.h"
#include "kit/DeskStyle.h"
#include "kit/SecondaryWindow.h"

namespace orvo {

namespace {

const char* sheet = R"(
window.import-window, window.import-window headerbar { background: #ffffff; box-shadow: none;
  border: none; }
)";

// The user's decoration layout with only its close button, on its side.
std::string closeOnly() {
    Glib::ustring layout = "menu:close";
    if (auto settings = Gtk::Settings::get_default())
        layout = settings->property_gtk_decoration_layout().get_value();
    const auto colon = layout.find(':');
    const auto close = layout.find("close");
    if (close == Glib::ustring::npos)
        return ":close";
    return colon != Glib::ustring::npos && close < colon ? "close:" : ":close";
}

}  // namespace

ImportWindow& ImportWindow::shared() {
    // Made once and never destroyed: the window lives until the process ends.
    static ImportWindow* holder = new ImportWindow();
    return *holder;
}

void ImportWindow::show(const std::optional<Profile>& profile, Gtk::Window* parent) {
    const Profile target = profile.value_or(ProfileStore::shared().personal());
    if (!window_) {
        DeskStyle::addSheet("import-window", sheet);
        window_ = std::make_unique<Gtk::Window>();
        window_->add_css_class("import-window");
        window_->set_title("Import from Another Browser");
        window_->set_resizable(false);
        window_->set_hide_on_close(true);
        auto* bar = Gtk::make_managed<Gtk::HeaderBar>();
        bar->set_decoration_layout(closeOnly());
        bar->set_title_widget(*Gtk::make_managed<Gtk::Box>());
        window_->set_titlebar(*bar);
        SecondaryWindow::closeWithEscape(*window_);
    }
    SecondaryWindow::attachTo(*window_, parent);
    // The new view replaces the old one with all of its state; a read the
    // old one started still stores its result. The view finds the browsers
    // on a worker, and the window keeps the size it takes when it shows: it
    // shows the view once its tiles are there, or after a short wait when
    // the scan is slow.
    scanned_.disconnect();
    waiting_ = std::make_unique<ImportView>(target);
    if (!waiting_->model().scanning.get()) {
        showWaitingView();
        return;
    }
    scanned_ = waiting_->model().scanning.signalChanged().connect([this] { showWaitingView(); });
    slowScan_ = Timer::after(std::chrono::milliseconds(500), [this] { showWaitingView(); });
}

void ImportWindow::showWaitingView() {
    scanned_.disconnect();
    slowScan_.cancel();
    if (!waiting_)
        return;
    // GTK can leave the focus with a control of the view going out, and keys
    // sent to it no longer reach the window (Escape among them).
    window_->unset_focus();
    view_ = Gtk::manage(waiting_.release());
    window_->set_child(*view_);
    window_->present();
}

}  // namespace orvo
