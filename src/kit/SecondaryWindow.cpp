#include "kit/SecondaryWindow.h"

#include <gtkmm/shortcutcontroller.h>

#include "kit/KeyReturn.h"

namespace orvo {

void SecondaryWindow::closeWithEscape(Gtk::Window& window) {
    // Bubbling, so that a field or a popover in the window that uses
    // Escape itself keeps it.
    auto keys = Gtk::ShortcutController::create();
    keys->set_propagation_phase(Gtk::PropagationPhase::BUBBLE);
    keys->set_scope(Gtk::ShortcutScope::MANAGED);
    keys->add_shortcut(Gtk::Shortcut::create(Gtk::ShortcutTrigger::parse_string("Escape"),
                                             Gtk::CallbackAction::create([](Gtk::Widget& widget, const Glib::VariantBase&) {
                                                 if (auto* window = dynamic_cast<Gtk::Window*>(&widget))
                                                     window->close();
                                                 return true;
                                             })));
    window.add_controller(keys);
}

void SecondaryWindow::attachTo(Gtk::Window& window, Gtk::Window* parent) {
    // Its own popovers hand the keys back within it, as the browser
    // window's do.
    KeyReturn::keep(window);
    if (!parent || parent == &window)
        return;
    window.set_transient_for(*parent);
    KeyReturn::returnTo(window.gobj(), parent->gobj());
}

}  // namespace orvo
