#pragma once

#include <optional>
#include <string_view>

#include "platform/Url.h"

namespace orvo::Links {

// A link handed over by the system or given on the command line: only http and
// https addresses are opened; anything else gives none.
std::optional<Url> acceptable(std::string_view text);

}  // namespace orvo::Links
