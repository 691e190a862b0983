#include "app/Links.h"

namespace orvo::Links {

std::optional<Url> acceptable(std::string_view text) {
    auto url = Url::parse(text);
    if (!url || (url->scheme() != "http" && url->scheme() != "https") || !url->host() || url->host()->empty())
        return std::nullopt;
    return url;
}

}  // namespace orvo::Links
