#include "kit/DeskStyle.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include "core/Desk.h"
#include "kit/AccessibleName.h"
#include "kit/IconButtonStyle.h"
#include "kit/PillButtonStyle.h"
#include "kit/PopoverEdge.h"

namespace orvo::DeskStyle {

namespace {

std::string number(double v) {
    // Not printf: a decimal comma of the user's locale would break the sheet.
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    return std::string(buffer, end);
}

std::string rgba(Color c, double opacity) {
    return "rgba(" + std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue) +
           "," + number(c.alpha * opacity) + ")";
}

// The views' sheets added so far, by name, in the order they went in.
std::vector<std::pair<std::string, std::string>>& addedSheets() {
    static std::vector<std::pair<std::string, std::string>> sheets;
    return sheets;
}

}  // namespace

std::string css() {
    std::string out;
    const std::pair<const char*, Color> tokens[] = {
        {"desk_paper", Desk::paper}, {"desk_ink", Desk::ink},   {"desk_muted", Desk::muted},
        {"desk_faint", Desk::faint}, {"desk_line", Desk::line}, {"desk_blue", Desk::blue},
        {"desk_black", Desk::black}, {"desk_sky", Desk::sky},   {"color_ink", Color::ink},
    };
    for (const auto& [name, colour] : tokens)
        out += std::string("@define-color ") + name + " " + colour.hex() + ";\n";

    // The buttons paint their own fill (it follows the accent of the widget
    // tree and scales with the press), so the theme's frame is taken away.
    out +=
        "button.orvo-pill, button.orvo-icon-button { background: none; border: none; box-shadow: none; "
        "text-shadow: none; -gtk-icon-shadow: none; min-width: 0; min-height: 0; "
        "font-size: " +
        number(PillButtonStyle::fontSize) + "px; }\n";
    out += "button.orvo-pill { padding: 0 " + number(PillButtonStyle::horizontalPadding) + "px; }\n";
    using Kind = PillButtonStyle::Kind;
    const std::pair<const char*, Kind> kinds[] = {
        {"prominent", Kind::prominent}, {"plain", Kind::plain}, {"quiet", Kind::quiet}};
    for (const auto& [name, kind] : kinds) {
        const auto look = PillButtonStyle{kind}.look(Desk::sky);
        out += std::string("button.orvo-pill.") + name +
               " { font-weight: " + std::to_string(look.fontWeight) + "; color: " + rgba(look.text, 1.0) +
               "; }\n";
    }
    for (bool active : {false, true}) {
        const auto look = IconButtonStyle{active}.look(Desk::sky);
        out += std::string("button.orvo-icon-button") + (active ? ".active" : "") +
               " { padding: 0; font-weight: " + std::to_string(IconButtonStyle::fontWeight) +
               "; color: " + rgba(look.text, look.textOpacity) + "; }\n";
    }
    return out;
}

namespace {

// The focus ring of every button of ours and of each control marked
// `focus-ring`, while keys move the focus: drawn in the control's own text
// colour, which reads on whatever ground the control stands, and inside its
// bounds, where no parent's clip or neighbour can cover it. It comes above
// the views' own sheets, which take the theme's frames and rings away.
const char* const focusRing = R"(
button:focus-visible, .focus-ring:focus-visible {
  outline: 2px solid alpha(currentColor, 0.85); outline-offset: -2px; }
)";

void installFocusRing(const Glib::RefPtr<Gdk::Display>& display) {
    if (!display || g_object_get_data(G_OBJECT(display->gobj()), "orvo-focus-ring"))
        return;
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(focusRing);
    Gtk::StyleContext::add_provider_for_display(display, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
    g_object_set_data(G_OBJECT(display->gobj()), "orvo-focus-ring", GINT_TO_POINTER(1));
}

}  // namespace

// The rule that names every control for assistive technologies, the focus
// ring and the popovers' edge go in with the style, so they are in place
// before any view of ours shows.
void install(const Glib::RefPtr<Gdk::Display>& display) {
    AccessibleName::install();
    installFocusRing(display);
    PopoverEdge::install(display);
    if (!display || g_object_get_data(G_OBJECT(display->gobj()), "orvo-desk-style"))
        return;
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(css());
    Gtk::StyleContext::add_provider_for_display(display, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The display keeps the provider; the mark only stops a second install.
    g_object_set_data(G_OBJECT(display->gobj()), "orvo-desk-style", GINT_TO_POINTER(1));
}

std::string withTokens(std::string css) {
    const std::pair<const char*, std::string> tokens[] = {{"SKY", Desk::sky.hex()},
                                                          {"BLACK", Desk::black.hex()}};
    for (const auto& [name, value] : tokens)
        for (auto at = css.find(name); at != std::string::npos; at = css.find(name, at + value.size()))
            css.replace(at, std::string(name).size(), value);
    return css;
}

void addSheet(const std::string& name, const std::string& css) {
    auto display = Gdk::Display::get_default();
    // What a view's sheet names comes from the kit's sheet, so that goes in
    // first, whichever view is the first to show.
    install(display);
    if (!display)
        return;
    const std::string mark = "orvo-sheet-" + name;
    if (g_object_get_data(G_OBJECT(display->gobj()), mark.c_str()))
        return;
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(css);
    Gtk::StyleContext::add_provider_for_display(display, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_set_data(G_OBJECT(display->gobj()), mark.c_str(), GINT_TO_POINTER(1));
    auto& added = addedSheets();
    if (std::none_of(added.begin(), added.end(), [&](const auto& sheet) { return sheet.first == name; }))
        added.emplace_back(name, css);
}

const std::vector<std::pair<std::string, std::string>>& sheets() {
    return addedSheets();
}

}  // namespace orvo::DeskStyle
