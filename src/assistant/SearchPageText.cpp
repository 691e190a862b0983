#include "assistant/SearchPageText.h"

#include <array>
#include <cstring>

#include <glib.h>

#include "platform/Unicode.h"

namespace orvo {
namespace {

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether `word` (lower case) stands at `at`, in any case of ASCII letters.
bool startsWithNoCase(std::string_view text, std::size_t at, std::string_view word) {
    if (at + word.size() > text.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (lowerAscii(text[at + i]) != word[i])
            return false;
    return true;
}

// The first position at or after `from` of a fixed pattern, remembered so
// that searches from increasing positions scan the text once in all.
class Finder {
  public:
    Finder(std::string_view text, std::string pattern, bool ignoreCase)
        : text_(text), pattern_(std::move(pattern)), ignoreCase_(ignoreCase) {}

    std::size_t from(std::size_t position) {
        if (known_ && (found_ == std::string_view::npos || found_ >= position))
            return found_;
        known_ = true;
        found_ = search(position);
        return found_;
    }

  private:
    std::size_t search(std::size_t position) const {
        if (!ignoreCase_)
            return text_.find(pattern_, position);
        const char first = pattern_[0];
        while (position < text_.size()) {
            const void* hit = std::memchr(text_.data() + position, first, text_.size() - position);
            if (!hit)
                return std::string_view::npos;
            position = static_cast<std::size_t>(static_cast<const char*>(hit) - text_.data());
            if (startsWithNoCase(text_, position, pattern_))
                return position;
            ++position;
        }
        return std::string_view::npos;
    }

    std::string_view text_;
    std::string pattern_;
    bool ignoreCase_;
    bool known_ = false;
    std::size_t found_ = 0;
};

constexpr std::array<std::string_view, 7> hiddenElements{"script", "style",  "noscript", "svg",
                                                         "nav",    "footer", "header"};

// The length of a White_Space character at `at` in UTF-8 text, or 0.
std::size_t spaceAt(std::string_view text, std::size_t at) {
    const auto b0 = static_cast<unsigned char>(text[at]);
    if ((b0 >= 0x09 && b0 <= 0x0D) || b0 == 0x20)
        return 1;
    if (b0 < 0xC2 || at + 1 >= text.size())
        return 0;
    const auto b1 = static_cast<unsigned char>(text[at + 1]);
    if (b0 == 0xC2)
        return b1 == 0x85 || b1 == 0xA0 ? 2 : 0;
    if (at + 2 >= text.size())
        return 0;
    const auto b2 = static_cast<unsigned char>(text[at + 2]);
    if (b0 == 0xE1)
        return b1 == 0x9A && b2 == 0x80 ? 3 : 0;  // U+1680
    if (b0 == 0xE2) {
        if (b1 == 0x80 && (b2 <= 0x8A || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF))
            return 3;                             // U+2000..U+200A, U+2028, U+2029, U+202F
        return b1 == 0x81 && b2 == 0x9F ? 3 : 0;  // U+205F
    }
    if (b0 == 0xE3)
        return b1 == 0x80 && b2 == 0x80 ? 3 : 0;  // U+3000
    return 0;
}

// The first `count` characters of the text, reading no more of it than
// needed: a character's extent depends only on what precedes its end and
// the first code point after it.
std::string firstCharacters(std::string_view text, std::size_t count) {
    std::size_t window = count * 8 + 64;
    while (true) {
        if (window >= text.size())
            return Unicode::prefix(text, count);
        // Never cut inside a UTF-8 sequence.
        std::size_t end = window;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            ++end;
        const std::string_view part = text.substr(0, end);
        if (Unicode::characterCount(part) > count)
            return Unicode::prefix(part, count);
        window *= 2;
    }
}

}  // namespace

namespace {

// Whether the bytes are UTF-8. A NUL byte is a character like any other
// here; g_utf8_validate() stops at one and calls the text invalid, which
// would read a UTF-8 page holding a NUL as Latin-1.
bool isUTF8(std::string_view bytes) {
    while (!bytes.empty()) {
        const auto nul = bytes.find('\0');
        const auto piece = bytes.substr(0, nul);
        if (!g_utf8_validate(piece.data(), static_cast<gssize>(piece.size()), nullptr))
            return false;
        if (nul == std::string_view::npos)
            break;
        bytes.remove_prefix(nul + 1);
    }
    return true;
}

}  // namespace

std::optional<std::string> SearchPageText::decode(const Bytes& body, bool truncated) {
    std::string_view bytes(reinterpret_cast<const char*>(body.data()), body.size());
    if (truncated) {
        // Drops a lead byte and its continuation bytes at the very end when
        // they make fewer bytes than the lead byte announces.
        std::size_t lead = bytes.size();
        std::size_t seen = 0;
        while (lead > 0 && seen < 4) {
            --lead;
            ++seen;
            const auto byte = static_cast<unsigned char>(bytes[lead]);
            if ((byte & 0xC0) == 0x80)
                continue;
            const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
            if (length > seen)
                bytes = bytes.substr(0, lead);
            break;
        }
    }
    if (isUTF8(bytes))
        return std::string(bytes);
    gsize written = 0;
    char* latin = g_convert(bytes.data(), static_cast<gssize>(bytes.size()), "UTF-8", "ISO-8859-1", nullptr,
                            &written, nullptr);
    if (!latin)
        return std::nullopt;
    std::string text(latin, written);
    g_free(latin);
    return text;
}

std::string SearchPageText::withoutElements(std::string_view html) {
    std::string out;
    out.reserve(html.size());
    Finder tagEnd(html, ">", false);
    std::vector<Finder> closers;
    for (auto name : hiddenElements)
        closers.emplace_back(html, "</" + std::string(name) + ">", true);
    std::size_t copied = 0;
    std::size_t at = 0;
    while (true) {
        const std::size_t open = html.find('<', at);
        if (open == std::string_view::npos)
            break;
        at = open + 1;
        for (std::size_t n = 0; n < hiddenElements.size(); ++n) {
            const auto name = hiddenElements[n];
            if (!startsWithNoCase(html, open + 1, name))
                continue;
            // The opening tag runs to the first ">" after the name; the
            // element to the first closing tag of the same name after it.
            const std::size_t gt = tagEnd.from(open + 1 + name.size());
            if (gt == std::string_view::npos)
                break;
            const std::size_t close = closers[n].from(gt + 1);
            if (close == std::string_view::npos)
                break;
            out.append(html.substr(copied, open - copied)).push_back(' ');
            copied = close + name.size() + 3;
            at = copied;
            break;
        }
    }
    out.append(html.substr(copied));
    return out;
}

std::string SearchPageText::withoutComments(std::string_view html) {
    std::string out;
    out.reserve(html.size());
    std::size_t copied = 0;
    while (true) {
        const std::size_t open = html.find("<!--", copied);
        if (open == std::string_view::npos)
            break;
        const std::size_t close = html.find("-->", open + 4);
        if (close == std::string_view::npos)
            break;
        out.append(html.substr(copied, open - copied)).push_back(' ');
        copied = close + 3;
    }
    out.append(html.substr(copied));
    return out;
}

std::string SearchPageText::withoutTags(std::string_view html) {
    std::string out;
    out.reserve(html.size());
    std::size_t copied = 0;
    std::size_t at = 0;
    while (true) {
        const std::size_t open = html.find('<', at);
        if (open == std::string_view::npos)
            break;
        const std::size_t gt = html.find('>', open + 1);
        if (gt == std::string_view::npos)
            break;
        if (gt == open + 1) {
            // "<>" holds no tag.
            at = open + 1;
            continue;
        }
        out.append(html.substr(copied, open - copied)).push_back(' ');
        copied = gt + 1;
        at = copied;
    }
    out.append(html.substr(copied));
    return out;
}

std::string SearchPageText::decodedEntities(std::string_view text) {
    // One pass that never reads its own output decodes the others first and
    // "&amp;" last: "&amp;lt;" becomes "&lt;", not "<".
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> entities{{
        {"&amp;", "&"},
        {"&nbsp;", " "},
        {"&quot;", "\""},
        {"&#39;", "'"},
        {"&lt;", "<"},
        {"&gt;", ">"},
    }};
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    std::size_t at = 0;
    while (true) {
        const std::size_t amp = text.find('&', at);
        if (amp == std::string_view::npos)
            break;
        at = amp + 1;
        for (const auto& [entity, character] : entities) {
            if (text.compare(amp, entity.size(), entity) != 0)
                continue;
            out.append(text.substr(copied, amp - copied)).append(character);
            copied = amp + entity.size();
            at = copied;
            break;
        }
    }
    out.append(text.substr(copied));
    return out;
}

std::string SearchPageText::collapsedSpaces(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t length = spaceAt(text, at);
        if (length == 0) {
            out.push_back(text[at++]);
            continue;
        }
        while (length > 0) {
            at += length;
            length = at < text.size() ? spaceAt(text, at) : 0;
        }
        out.push_back(' ');
    }
    return out;
}

std::string SearchPageText::clean(std::string_view html) {
    const std::string text =
        collapsedSpaces(decodedEntities(withoutTags(withoutComments(withoutElements(html)))));
    return firstCharacters(text, characterLimit);
}

Http::Handle SearchPageText::fetch(const Url& url,
                                   const Fetching& fetching,
                                   std::function<void(std::string)> done) {
    Http::Request request{url, deadline, byteLimit, {}};
    request.overflow = Http::Overflow::truncate;
    request.policy = fetching.policy;
    if (!fetching.userAgent.empty())
        request.headers.emplace_back("User-Agent", fetching.userAgent);
    return Http::fetch(std::move(request), [done = std::move(done)](Http::Response response) {
        if (!response.ok() || response.contentType.find("html") == std::string::npos) {
            done("");
            return;
        }
        auto text = decode(response.body, response.truncated);
        done(text ? clean(*text) : std::string());
    });
}

}  // namespace orvo
