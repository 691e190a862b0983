/*
 * Reads GTK decoration layout strings, which list button names separated by commas, with a colon
 * between the leading and trailing side. Both parsers split at the first colon and compare whole
 * items, so a longer name that merely contains "close" doesn't count.
 */
#include "settings/WindowButtons.h"

#include <gtkmm/settings.h>

namespace orvo::WindowButtons {

// The leading side wins if it names close; anything else puts close at the trailing end, even a
// layout without it. So "close,minimize:" gives "close:", while "menu:minimize" and an empty
// layout both give ":close".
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

Ends ends(const std::string& layout) {
    auto buttons = [](const std::string& side) {
        std::vector<std::string> found;
        std::size_t start = 0;
        while (start <= side.size()) {
            const auto comma = side.find(',', start);
            const auto end = comma == std::string::npos ? side.size() : comma;
            const std::string item = side.substr(start, end - start);
            if (item == "minimize" || item == "maximize" || item == "close")
                found.push_back(item);
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
        return found;
    };
    const auto colon = layout.find(':');
    if (colon == std::string::npos)
        return {buttons(layout), {}};
    return {buttons(layout.substr(0, colon)), buttons(layout.substr(colon + 1))};
}

std::string closeOnlyLayout() {
    auto settings = Gtk::Settings::get_default();
    // Without default settings the layout is empty, which closeOnly() turns into ":close".
    const std::string layout = settings ? settings->property_gtk_decoration_layout().get_value() : "";
    return closeOnly(layout);
}

}  // namespace orvo::WindowButtons
