#include "settings/WindowButtons.h"

#include <gtkmm/settings.h>

namespace orvo::WindowButtons {

std::string closeOnly(const std::string& layout) {
    const auto colon = layout.find(':');
    const std::string leading = colon == std::string::npos ? layout : layout.substr(0, colon);
    auto hasClose = [](const std::string& side) {
        std::size_t start = 0;
        while (start <= side.size()) {
            const auto comma = side.find(',', start);
            const auto end = comma == std::string::npos ? side.size() : comma;
            if (side.compare(start, end - start, "close") == 0)
                return true;
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
        return false;
    };
    if (hasClose(leading))
        return "close:";
    return ":close";
}

std::string closeOnlyLayout() {
    auto settings = Gtk::Settings::get_default();
    const std::string layout = settings ? settings->property_gtk_decoration_layout().get_value() : "";
    return closeOnly(layout);
}

}  // namespace orvo::WindowButtons
