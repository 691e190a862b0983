/*
 * Compares before setting, so a value already shown never reaches GTK's setter.
 */
#include "kit/ShownChanges.h"

namespace orvo::ShownChanges {

bool setTooltip(Gtk::Widget& widget, const std::string& text) {
    if (widget.get_tooltip_text().raw() == text)
        return false;
    widget.set_tooltip_text(text);
    return true;
}

bool setIconName(Gtk::Image& image, const std::string& name) {
    // The type counts too: an empty image also reads back an empty name.
    if (image.get_storage_type() == Gtk::Image::Type::ICON_NAME && image.get_icon_name().raw() == name)
        return false;
    image.set_from_icon_name(name);
    return true;
}

}  // namespace orvo::ShownChanges
