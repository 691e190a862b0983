#include "settings/SettingsWindow.h"

#include <gtkmm/headerbar.h>

#include "kit/SecondaryWindow.h"
#include "platform/SharedInstance.h"
#include "settings/WindowButtons.h"

namespace orvo {

SettingsWindow& SettingsWindow::shared() {
    // Made once and kept to the end: the window lives until the process ends.
    // Its form watches the defaults database, so it is one of the instances
    // dropped together with it.
    static SharedInstance<SettingsWindow> instance(
        [] { return std::unique_ptr<SettingsWindow>(new SettingsWindow()); }, AtExit::keep);
    return instance.get();
}

void SettingsWindow::show(std::function<void()> makeDefault, Gtk::Window* parent) {
    if (!window_) {
        window_ = std::make_unique<Gtk::Window>();
        window_->set_title("Orvo Settings");
        window_->set_resizable(false);
        window_->set_hide_on_close(true);
        auto* bar = Gtk::make_managed<Gtk::HeaderBar>();
        bar->set_decoration_layout(WindowButtons::closeOnlyLayout());
        window_->set_titlebar(*bar);
        view_ = Gtk::make_managed<SettingsView>(std::move(makeDefault), hooks_);
        window_->set_child(*view_);
        SecondaryWindow::closeWithEscape(*window_);
    }
    SecondaryWindow::attachTo(*window_, parent);
    window_->present();
}

}  // namespace orvo
