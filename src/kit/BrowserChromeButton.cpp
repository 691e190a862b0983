#include "kit/BrowserChromeButton.h"

#include <gtk/gtk.h>

#include "core/Desk.h"
#include "platform/SymbolIcons.h"
#include "kit/DeskStyle.h"
#include "kit/AccessibleName.h"

namespace orvo {

namespace {

std::string sheet() {
    const Color ink = Desk::ink;
    const std::string hoverFill = "rgba(" + std::to_string(ink.red) + "," + std::to_string(ink.green) + "," +
                                  std::to_string(ink.blue) + ",0.07)";
    // The theme's button frame, its disabled colours and its transitions are
    // taken away: the symbol keeps the bar's foreground, and only the opacity
    // of the symbol tells a disabled button.
    return "button.browser-chrome-button { background: none; border: none; box-shadow: none; "
           "outline: none; text-shadow: none; -gtk-icon-shadow: none; filter: none; opacity: 1; "
           "color: inherit; padding: 0; margin: 0; min-width: 32px; min-height: 32px; "
           "border-radius: 16px; transition: none; }\n"
           "button.browser-chrome-button.hover:not(.disabled) { background-color: " +
           hoverFill +
           "; }\n"
           "button.browser-chrome-button > image { -gtk-icon-style: symbolic; opacity: 1; }\n"
           "button.browser-chrome-button.disabled > image { opacity: 0.35; }\n";
}

}  // namespace

BrowserChromeButton::BrowserChromeButton(std::string symbol,
                                         std::string help,
                                         bool enabled,
                                         std::function<void()> action)
    : action_(std::move(action)) {
    DeskStyle::addSheet("browser-chrome-button", sheet());
    add_css_class("browser-chrome-button");
    set_has_frame(false);
    set_focus_on_click(false);
    set_size_request(side, side);
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::CENTER);
    image_.set_pixel_size(symbolSize);
    image_.set_halign(Gtk::Align::CENTER);
    image_.set_valign(Gtk::Align::CENTER);
    set_child(image_);

    motion_ = Gtk::EventControllerMotion::create();
    motion_->signal_enter().connect([this](double, double) { setHover(true); });
    motion_->signal_leave().connect([this] { setHover(false); });
    add_controller(motion_);

    signal_clicked().connect([this] {
        if (enabled_ && action_)
            action_();
    });

    setSymbol(std::move(symbol));
    setHelp(std::move(help));
    setEnabled(enabled);
}

void BrowserChromeButton::setSymbol(std::string symbol) {
    if (symbol == symbol_ && !image_.get_icon_name().empty())
        return;
    symbol_ = std::move(symbol);
    image_.set_from_icon_name(SymbolIcons::iconName(symbol_));
}

void BrowserChromeButton::setHelp(std::string help) {
    // Set on every change of the window's model, mostly to the same text.
    if (help == help_ && get_tooltip_text().raw() == help_)
        return;
    help_ = std::move(help);
    set_tooltip_text(help_);
    AccessibleName::set(*this, help_);
}

void BrowserChromeButton::setEnabled(bool enabled) {
    // Not insensitive in GTK's sense: an insensitive widget gets no pointer
    // crossings, and the button must keep following the pointer so that it
    // shows its circle as soon as it is enabled under the pointer.
    enabled_ = enabled;
    set_focusable(enabled);
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_DISABLED, !enabled, -1);
    updateLook();
}

void BrowserChromeButton::setAction(std::function<void()> action) {
    action_ = std::move(action);
}

void BrowserChromeButton::setHover(bool hover) {
    hover_ = hover;
    updateLook();
}

void BrowserChromeButton::updateLook() {
    if (enabled_)
        remove_css_class("disabled");
    else
        add_css_class("disabled");
    if (showsHoverCircle())
        add_css_class("hover");
    else
        remove_css_class("hover");
}

}  // namespace orvo
