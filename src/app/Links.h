#pragma once

#include <optional>
#include <string_view>

#include "platform/Url.h"

namespace orvo::Links {

// Whether a link is a web page: http and https addresses with a host, the
// scheme in any letter case.
bool isWeb(const Url& url);

// Whether a link names a file of this computer that exists: a file address
// without a host (or "localhost") whose path is a regular file. The desktop
// hands these over when the user opens a page saved on disk with Orvo.
bool isLocalFile(const Url& url);

// Whether a link handed over by the desktop may be opened: a web page or a
// local file. Every other scheme (mail, ftp, scripts, data) is refused.
bool isHandedOver(const Url& url);

// A link handed over by the system or given on the command line, when it may
// be opened; none otherwise.
std::optional<Url> acceptable(std::string_view text);

}  // namespace orvo::Links
