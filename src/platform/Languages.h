#pragma once

#include <string>
#include <vector>

namespace orvo {

// The user's preferred languages, most preferred first, as language tags
// ("de-AT", "de", "en") read from the locale environment (LANGUAGE,
// LC_ALL, LC_MESSAGES, LANG). The C and POSIX locales give none.
std::vector<std::string> preferredLanguages();

}  // namespace orvo
