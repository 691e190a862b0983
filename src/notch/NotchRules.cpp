/*
 * Plain prefix, character and exact scheme tests; nothing is parsed, looked up or kept between
 * calls.
 */
#include "notch/NotchRules.h"

#include "platform/Unicode.h"

namespace orvo::NotchRules {

bool looksLikeSite(std::string_view text) {
    const std::string trimmed = Unicode::trimmedOfSpaces(text);
    if (trimmed.starts_with("http"))
        return true;
    if (trimmed.find(' ') != std::string::npos)
        return false;
    // So "example.com" and "1.5" both count as sites, while "etc." does not.
    return trimmed.find('.') != std::string::npos && !trimmed.ends_with('.');
}

bool isLoadableFromRow(const Url& url) {
    const std::string& scheme = url.scheme();
    return scheme == "http" || scheme == "https" || scheme == "file" || scheme == "about";
}

}  // namespace orvo::NotchRules
