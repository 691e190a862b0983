#include "settings/OnboardingWindow.h"

#include <gtkmm/box.h>
#include <gtkmm/overlay.h>
#include <gtkmm/windowcontrols.h>
#include <gtkmm/windowhandle.h>

#include "kit/DeskStyle.h"
#include "kit/SecondaryWindow.h"
#include "platform/Defaults.h"
#include "platform/SharedInstance.h"
#include "settings/SettingsWindow.h"
#include "settings/WindowButtons.h"

namespace orvo {
namespace {

const char* sheet = R"(
window.onboarding-window, window.onboarding-window > overlay { background-color: #000000; }
window.onboarding-window windowcontrols button { color: #ffffff; }
window.onboarding-window windowcontrols button:hover { background-color: rgba(255, 255, 255, 0.12); }
)";

}  // namespace

OnboardingWindow& OnboardingWindow::shared() {
    // Made once and kept to the end, like the windows it keeps. It reads the
    // defaults database, so it is one of the instances dropped with it.
    static SharedInstance<OnboardingWindow> instance(
        [] { return std::unique_ptr<OnboardingWindow>(new OnboardingWindow()); }, AtExit::keep);
    return instance.get();
}

void OnboardingWindow::showIfNeeded(std::function<void()> makeDefault, Gtk::Window* parent) {
    // Only over a database that takes writes: one that can't be read may
    // hold a finished first run, and one that can't be written couldn't
    // keep this one.
    Defaults& defaults = Defaults::standard();
    if (!defaults.isWritable() || defaults.boolValue(onboardedKey).value_or(false))
        return;
    DeskStyle::addSheet("onboarding-window", sheet);
    auto window = std::make_unique<Gtk::Window>();
    window->add_css_class("onboarding-window");
    // Shown nowhere, as the window has no title bar, but what assistive
    // technologies and the desktop's window list call it.
    window->set_title("Welcome to Orvo");
    window->set_resizable(false);
    // Closing only hides the window; the holder keeps it. Escape closes it
    // as its close button does, leaving the first run for the next start.
    window->set_hide_on_close(true);
    SecondaryWindow::closeWithEscape(*window);
    // No title bar of the desktop's: the view runs to every edge, with the
    // close button and a strip to drag the window by laid over its top.
    auto* noTitleBar = Gtk::make_managed<Gtk::Box>();
    noTitleBar->set_visible(false);
    window->set_titlebar(*noTitleBar);
    const std::weak_ptr<OnboardingWindow*> life = self_;
    view_ = Gtk::make_managed<OnboardingView>(
        std::move(makeDefault),
        [life] {
            if (auto self = life.lock())
                (*self)->done();
        },
        SettingsWindow::shared().hooks().importFromBrowser);
    auto* overlay = Gtk::make_managed<Gtk::Overlay>();
    overlay->set_child(*view_);
    auto* handle = Gtk::make_managed<Gtk::WindowHandle>();
    handle->set_valign(Gtk::Align::START);
    auto* controls = Gtk::make_managed<Gtk::WindowControls>(Gtk::PackType::END);
    const std::string layout = WindowButtons::closeOnlyLayout();
    controls->set_decoration_layout(layout);
    controls->set_halign(layout.front() == ':' ? Gtk::Align::END : Gtk::Align::START);
    if (layout.front() != ':')
        controls->set_side(Gtk::PackType::START);
    controls->set_margin(6);
    handle->set_child(*controls);
    overlay->add_overlay(*handle);
    window->set_child(*overlay);
    SecondaryWindow::attachTo(*window, parent);
    window_ = std::move(window);
    window_->present();
}

void OnboardingWindow::done() {
    Defaults::standard().setBool(onboardedKey, true);
    if (window_)
        window_->close();
}

}  // namespace orvo
