#include "platform/Unicode.h"

#include <glib.h>
#include <pango/pango.h>

#include <algorithm>
#include <vector>

namespace orvo::Unicode {
namespace {

bool isLineBreak(gunichar c) {
    switch (c) {
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x85:
        case 0x2028:
        case 0x2029:
            return true;
        default:
            return false;
    }
}

bool isWhiteSpace(gunichar c) {
    // The Unicode White_Space property: g_unichar_isspace misses some of it
    // (U+0085, U+1680, the space separators) so name them.
    if (g_unichar_isspace(c))
        return true;
    return c == 0x85 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F ||
           c == 0x3000 || c == 0xA0;
}

template <class Pred>
std::string trimmedBy(std::string_view text, Pred strip) {
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return std::string(text);
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    while (begin < end) {
        if (!strip(g_utf8_get_char(begin)))
            break;
        begin = g_utf8_next_char(begin);
    }
    while (end > begin) {
        const char* last = g_utf8_find_prev_char(begin, end);
        if (!last || !strip(g_utf8_get_char(last)))
            break;
        end = last;
    }
    return std::string(begin, end);
}

// Byte offsets at which each user-perceived character of a stretch without
// NUL bytes starts, plus the end.
std::vector<std::size_t> stretchStarts(std::string_view text) {
    std::vector<std::size_t> starts;
    if (text.empty() || !g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        for (std::size_t i = 0; i <= text.size(); ++i)
            starts.push_back(i);
        return starts;
    }
    const auto chars = g_utf8_strlen(text.data(), static_cast<gssize>(text.size()));
    std::vector<PangoLogAttr> attrs(static_cast<std::size_t>(chars) + 1);
    pango_get_log_attrs(text.data(), static_cast<int>(text.size()), -1, nullptr, attrs.data(),
                        static_cast<int>(attrs.size()));
    const char* p = text.data();
    for (glong i = 0; i <= chars; ++i) {
        if (attrs[static_cast<std::size_t>(i)].is_cursor_position)
            starts.push_back(static_cast<std::size_t>(p - text.data()));
        if (i < chars)
            p = g_utf8_next_char(p);
    }
    if (starts.empty() || starts.back() != text.size())
        starts.push_back(text.size());
    return starts;
}

// Byte offsets at which each user-perceived character starts, plus the end.
// GLib's checks take a NUL byte for the end of the text, so the stretches
// between NUL bytes are read apart and each NUL counts as one character: a
// page holding one must still be cut between characters, never inside one.
std::vector<std::size_t> characterStarts(std::string_view text) {
    if (text.find('\0') == std::string_view::npos)
        return stretchStarts(text);
    std::vector<std::size_t> starts;
    std::size_t at = 0;
    while (true) {
        const std::size_t nul = text.find('\0', at);
        const std::size_t end = nul == std::string_view::npos ? text.size() : nul;
        const auto stretch = stretchStarts(text.substr(at, end - at));
        for (std::size_t i = 0; i + 1 < stretch.size(); ++i)
            starts.push_back(at + stretch[i]);
        if (nul == std::string_view::npos)
            break;
        starts.push_back(nul);
        at = nul + 1;
    }
    starts.push_back(text.size());
    return starts;
}

}  // namespace

std::string trimmed(std::string_view text) {
    return trimmedBy(text, [](gunichar c) { return isWhiteSpace(c) || isLineBreak(c); });
}

std::string trimmedOfSpaces(std::string_view text) {
    return trimmedBy(text, [](gunichar c) { return isWhiteSpace(c) && !isLineBreak(c); });
}

std::size_t characterCount(std::string_view text) {
    if (text.empty())
        return 0;
    return characterStarts(text).size() - 1;
}

std::string prefix(std::string_view text, std::size_t count) {
    const auto starts = characterStarts(text);
    if (count + 1 >= starts.size())
        return std::string(text);
    return std::string(text.substr(0, starts[count]));
}

std::vector<std::string> characters(std::string_view text) {
    std::vector<std::string> out;
    if (text.empty())
        return out;
    const auto starts = characterStarts(text);
    for (std::size_t i = 0; i + 1 < starts.size(); ++i)
        out.emplace_back(text.substr(starts[i], starts[i + 1] - starts[i]));
    return out;
}

std::string lowercased(std::string_view text) {
    // ASCII text, which most titles and every encoded URL are, needs no
    // Unicode tables.
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        std::string out(text);
        for (char& c : out)
            c = g_ascii_tolower(c);
        return out;
    }
    gchar* lower = g_utf8_strdown(text.data(), static_cast<gssize>(text.size()));
    std::string out = lower ? lower : std::string(text);
    g_free(lower);
    return out;
}

}  // namespace orvo::Unicode
