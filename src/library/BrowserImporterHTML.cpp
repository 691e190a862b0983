#include <glib.h>

#include "library/BrowserImporter.h"
#include "library/CharacterReferences.h"
#include "platform/RegularFile.h"

namespace orvo {

namespace {

// GRegex runs this pattern in time linear in the file; a backtracking
// library that recurses per character would run out of stack on a big file.
constexpr const char* anchorPattern = "<A[^>]*HREF=\"([^\"]+)\"[^>]*>([^<]*)</A>";

// The title as the file means it: its character references decoded.
std::string titleText(std::string_view text) {
    return CharacterReferences::decode(text);
}

}  // namespace

std::optional<std::vector<BrowserImporter::Pair>> BrowserImporter::readHTML(
    const std::filesystem::path& file) {
    std::vector<Pair> pairs;
    const auto read = RegularFile::read(file, exportedFileLimit);
    if (read.outcome != RegularFile::Outcome::read)
        return std::nullopt;
    const char* contents = read.bytes.data();
    const gsize length = read.bytes.size();
    if (!g_utf8_validate_len(contents, length, nullptr))
        return std::nullopt;
    // The text is known to be UTF-8 now. Matching its bytes gives the same
    // matches, since the pattern is ASCII and no byte of a longer UTF-8
    // character is ASCII, and spares the matcher a check of the whole text
    // at every match, which made a big file take minutes.
    GRegex* regex =
        g_regex_new(anchorPattern, static_cast<GRegexCompileFlags>(G_REGEX_CASELESS | G_REGEX_RAW),
                    static_cast<GRegexMatchFlags>(0), nullptr);
    if (!regex)
        return std::nullopt;
    GMatchInfo* match = nullptr;
    g_regex_match_full(regex, contents, static_cast<gssize>(length), 0, static_cast<GRegexMatchFlags>(0),
                       &match, nullptr);
    while (g_match_info_matches(match)) {
        int addressStart = -1, addressEnd = -1, titleStart = -1, titleEnd = -1;
        if (g_match_info_fetch_pos(match, 1, &addressStart, &addressEnd) &&
            g_match_info_fetch_pos(match, 2, &titleStart, &titleEnd) && addressStart >= 0 &&
            titleStart >= 0) {
            const std::string_view address(contents + addressStart,
                                           static_cast<std::size_t>(addressEnd - addressStart));
            if (auto url = web(address)) {
                std::string title =
                    titleText({contents + titleStart, static_cast<std::size_t>(titleEnd - titleStart)});
                if (title.empty())
                    title = url->absoluteString();
                pairs.emplace_back(std::move(*url), std::move(title));
            }
        }
        if (!g_match_info_next(match, nullptr))
            break;
    }
    g_match_info_free(match);
    g_regex_unref(regex);
    return pairs;
}

}  // namespace orvo
