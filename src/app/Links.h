#pragma once

#include <optional>
#include <string_view>

#include "platform/Url.h"

namespace orvo::Links {

// Whether a link handed over by the system may be opened: http and https
// addresses with a host, the scheme in any letter case.
bool isWeb(const Url& url);

// A link handed over by the system or given on the command line: only http and
// https addresses are opened; anything else gives none.
std::optional<Url> acceptable(std::string_view text);

}  // namespace orvo::Links
