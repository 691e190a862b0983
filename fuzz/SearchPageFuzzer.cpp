// A fetched result page as the search answer reads it: the body decoded from
// its bytes (maybe cut at the byte limit), then cleaned to its visible text.
// The first byte says whether the body counts as cut.

#include <algorithm>

#include <glib.h>

#include "FuzzInput.h"
#include "assistant/SearchPageText.h"
#include "platform/Unicode.h"

using namespace orvo;
using orvo::fuzz::check;

namespace {

// UTF-8, where a NUL byte counts as a character.
bool isUTF8(std::string_view text) {
    for (std::size_t start = 0; start <= text.size();) {
        const auto nul = std::min(text.find('\0', start), text.size());
        if (!g_utf8_validate(text.data() + start, static_cast<gssize>(nul - start), nullptr))
            return false;
        start = nul + 1;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput input(data, size);
    const bool truncated = (input.byte() & 1) != 0;
    const auto body = input.restBytes();

    const auto text = SearchPageText::decode(body, truncated);
    if (!text)
        return 0;
    check(isUTF8(*text), "a decoded body is UTF-8");
    const auto cleaned = SearchPageText::clean(*text);
    check(isUTF8(cleaned), "the cleaned text is UTF-8");
    check(Unicode::characterCount(cleaned) <= SearchPageText::characterLimit,
          "the cleaned text keeps at most the character limit");
    check(cleaned.find("  ") == std::string::npos, "no two blanks in a row");

    // Each step on its own, over the same text.
    (void)SearchPageText::withoutElements(*text);
    (void)SearchPageText::withoutComments(*text);
    (void)SearchPageText::withoutTags(*text);
    (void)SearchPageText::decodedEntities(*text);
    const auto collapsed = SearchPageText::collapsedSpaces(*text);
    check(collapsed.size() <= text->size(), "collapsing spaces never grows the text");
    return 0;
}
