/*
 * Decides which addresses may be opened: web links by their parts alone, file links also by a look
 * at the disk.
 */
#include "app/Links.h"

#include <glib.h>

namespace orvo::Links {

bool isWeb(const Url& url) {
    // Url keeps the scheme lower-cased, so "HTTPS:" passes as well.
    return (url.scheme() == "http" || url.scheme() == "https") && url.host() && !url.host()->empty();
}

bool isLocalFile(const Url& url) {
    if (url.scheme() != "file")
        return false;
    if (url.host() && !url.host()->empty() && *url.host() != "localhost")
        return false;
    // Undoes percent escapes, so "a%20b.html" is looked up as "a b.html"; null means the address
    // gives no local path.
    gchar* path = g_filename_from_uri(url.absoluteString().c_str(), nullptr, nullptr);
    if (!path)
        return false;
    // The test follows symbolic links, so a link to a regular file passes.
    const bool regular = g_file_test(path, G_FILE_TEST_IS_REGULAR);
    g_free(path);
    return regular;
}

bool isHandedOver(const Url& url) {
    return isWeb(url) || isLocalFile(url);
}

std::optional<Url> acceptable(std::string_view text) {
    auto url = Url::parse(text);
    if (!url || !isHandedOver(*url))
        return std::nullopt;
    return url;
}

}  // namespace orvo::Links
