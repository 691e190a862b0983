/*
 * Builds the button once, then lets the shared window state drive its look. A click only flips
 * tavviOpen; that value's change signal runs update(), which adds or removes the open class, and
 * the style sheet turns the class into the dark colours. A change of tavviOpen made elsewhere
 * therefore shows here as well.
 */
#include "window/BrowserAssistantButton.h"

#include "core/Desk.h"
#include "kit/Accent.h"
#include "kit/DeskStyle.h"
#include "kit/AccessibleName.h"

namespace orvo {

namespace {

std::string sheet() {
    const std::string black = Desk::black.hex();
    const std::string ink = Desk::ink.hex();
    // The 16px radius is half the 32px minimum height, which rounds the ends fully. The sheet
    // repeats the class's height as text, so the two must change together.
    return "button.browser-assistant-button { background: #FFFFFF; color: " + ink +
           "; border: none; box-shadow: none; outline: none; text-shadow: none; filter: none; "
           "min-height: 32px; padding: 0 12px 0 6px; border-radius: 16px; transition: none; "
           "font-size: 13px; font-weight: 500; }\n"
           "button.browser-assistant-button.open { background: " +
           black +
           "; color: #FFFFFF; }\n"
           ".browser-assistant-face { background-color: " +
           black + "; border-radius: 6px; padding: 3px; }\n";
}

}  // namespace

BrowserAssistantButton::BrowserAssistantButton(WindowState& state)
    : state_(state), face_(Mood::idle, dot, gap), name_("Tavvi") {
    DeskStyle::addSheet("browser-assistant-button", sheet());
    add_css_class("browser-assistant-button");
    set_has_frame(false);
    set_focus_on_click(false);
    set_valign(Gtk::Align::CENTER);
    set_size_request(-1, height);
    set_tooltip_text("Ask Tavvi about this page (Ctrl+J)");
    // The face draws its lit rim and cheeks in the accent.
    Accent::set(*this, Desk::sky);

    tile_.add_css_class("browser-assistant-face");
    tile_.set_valign(Gtk::Align::CENTER);
    tile_.append(face_);
    content_.set_valign(Gtk::Align::CENTER);
    content_.append(tile_);
    name_.set_valign(Gtk::Align::CENTER);
    content_.append(name_);
    set_child(content_);
    AccessibleName::set(*this, "Tavvi");

    signal_clicked().connect([this] { state_.tavviOpen.set(!state_.tavviOpen.get()); });
    // The widget is a sigc::trackable, so this connection ends with the button.
    state_.tavviOpen.signalChanged().connect(sigc::mem_fun(*this, &BrowserAssistantButton::update));
    // A button made while the panel is already open gets its look from this call.
    update();
}

void BrowserAssistantButton::update() {
    if (state_.tavviOpen.get())
        add_css_class("open");
    else
        remove_css_class("open");
}

}  // namespace orvo
