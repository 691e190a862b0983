#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvo::Unicode {

// Removes Unicode white space and line breaks from both ends.
std::string trimmed(std::string_view text);
// Removes Unicode white space but not line breaks from both ends.
std::string trimmedOfSpaces(std::string_view text);
// The number of user-perceived characters (grapheme clusters).
std::size_t characterCount(std::string_view text);
// The first `count` user-perceived characters.
std::string prefix(std::string_view text, std::size_t count);
// The user-perceived characters of the text, in order.
std::vector<std::string> characters(std::string_view text);
// Lower-cases the text by Unicode rules.
std::string lowercased(std::string_view text);

}  // namespace orvo::Unicode
