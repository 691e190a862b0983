/*
 * Draws the mark of another browser as a box with a single child. The constructor asks
 * installedIcon() for the first icon among the browser's desktop entries and otherwise shows
 * firstCharacter() of the name. The choice is made once, so a browser installed later needs a new
 * mark.
 */
#include "library/BrowserMark.h"

#include <giomm/desktopappinfo.h>
#include <glib.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include "library/BrowserImporter.h"

namespace orvo {

namespace {

constexpr int iconSide = 44;
constexpr int letterSide = 40;

Glib::RefPtr<Gio::Icon> installedIcon(const std::string& id) {
    for (const auto& desktopID : BrowserImporter::desktopIDs(id)) {
        // An entry that isn't installed, or has no icon, moves on to the next id.
        if (auto info = Gio::DesktopAppInfo::create(desktopID)) {
            if (auto icon = info->get_icon())
                return icon;
        }
    }
    return {};
}

// The first character of the name, whole even when it takes several bytes.
std::string firstCharacter(const std::string& name) {
    // Validity comes first because g_utf8_next_char trusts the lead byte; "É" then yields both its
    // bytes.
    if (name.empty() || !g_utf8_validate(name.c_str(), static_cast<gssize>(name.size()), nullptr))
        return name.substr(0, name.empty() ? 0 : 1);
    const char* next = g_utf8_next_char(name.c_str());
    return name.substr(0, static_cast<std::size_t>(next - name.c_str()));
}

}  // namespace

BrowserMark::BrowserMark(const std::string& id, const std::string& name) {
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::CENTER);
    if (auto icon = installedIcon(id)) {
        auto* image = Gtk::make_managed<Gtk::Image>(icon);
        image->set_pixel_size(iconSide);
        append(*image);
        showsIcon_ = true;
        return;
    }
    auto* letter = Gtk::make_managed<Gtk::Label>(firstCharacter(name));
    letter->add_css_class("browser-letter");
    letter->set_size_request(letterSide, letterSide);
    append(*letter);
}

}  // namespace orvo
