#include "app/Links.h"

namespace orvo::Links {

bool isWeb(const Url& url) {
    // Url keeps the scheme lower-cased, so "HTTPS:" passes as well.
    return (url.scheme() == "http" || url.scheme() == "https") && url.host() && !url.host()->empty();
}

std::optional<Url> acceptable(std::string_view text) {
    auto url = Url::parse(text);
    if (!url || !isWeb(*url))
        return std::nullopt;
    return url;
}

}  // namespace orvo::Links
