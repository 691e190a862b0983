#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvo {

// The character references of HTML text ("&amp;", "&#39;", "&#x27;"), as
// exported bookmarks files write the titles of their anchors.
class CharacterReferences {
  public:
    // The text with each reference replaced by its character, in one pass:
    // what a reference turns into is never read again, so "&amp;lt;" gives
    // "&lt;". Numeric references are decimal ("&#8217;") or hexadecimal
    // ("&#x2019;"), their ";" optional as in HTML; named ones need their ";"
    // and are those of HTML 4 and "&apos;", case as written. A reference that
    // names no character one may show (zero, a surrogate, beyond U+10FFFF, a
    // control other than tab and line breaks, a noncharacter) or an unknown
    // name stays as written. Numbers 128 to 159 mean what windows-1252 puts
    // there, as browsers read them.
    static std::string decode(std::string_view text);

    // The code point of a named reference without its "&" and ";".
    static std::optional<char32_t> named(std::string_view name);
};

}  // namespace orvo
