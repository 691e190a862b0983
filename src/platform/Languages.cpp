#include "platform/Languages.h"

#include <glib.h>

#include <algorithm>

namespace orvo {

std::vector<std::string> preferredLanguages() {
    std::vector<std::string> tags;
    // GLib lists each locale with its variants ("de_AT.UTF-8", "de_AT",
    // "de.UTF-8", "de") and ends with "C"; only the plain forms are tags.
    for (const gchar* const* name = g_get_language_names(); *name; ++name) {
        std::string tag = *name;
        if (tag == "C" || tag == "POSIX" || tag.find_first_of(".@") != std::string::npos)
            continue;
        std::replace(tag.begin(), tag.end(), '_', '-');
        if (std::find(tags.begin(), tags.end(), tag) == tags.end())
            tags.push_back(std::move(tag));
    }
    return tags;
}

}  // namespace orvo
