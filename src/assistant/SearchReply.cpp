/*
 * Turns a model's raw reply into an answer and a short list of follow-up searches. parse() strips
 * the tags first and splits what remains, so a marker or an item wrapped in tags is still
 * recognised. The positions it works with belong to the stripped text, not to the reply.
 */
#include "assistant/SearchReply.h"

#include <array>

#include "platform/Unicode.h"

namespace orvo {
namespace {

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Trims white space, line breaks and the marks a model puts around a list
// item from both ends.
std::string trimmedItem(std::string_view text) {
    static constexpr std::array<std::string_view, 5> marks{"-", "\xE2\x80\xA2", "\"", "\xE2\x80\x9C",
                                                           "\xE2\x80\x9D"};
    std::string item = Unicode::trimmed(text);
    bool changed = true;
    // A pass tries the marks in a fixed order, so taking a later one can bring an earlier one to
    // the edge. Of a quotation mark followed by "- cats", the first pass takes the quotation mark,
    // the second the dash, and the third finds nothing and ends the loop.
    while (changed && !item.empty()) {
        changed = false;
        for (auto mark : marks) {
            if (item.starts_with(mark)) {
                item = Unicode::trimmed(std::string_view(item).substr(mark.size()));
                changed = true;
            }
            if (item.ends_with(mark)) {
                item = Unicode::trimmed(std::string_view(item).substr(0, item.size() - mark.size()));
                changed = true;
            }
        }
    }
    return item;
}

}  // namespace

std::string SearchReply::withoutTags(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    std::size_t at = 0;
    while (true) {
        const std::size_t open = text.find('<', at);
        if (open == std::string_view::npos)
            break;
        // Moves on before the tests, so a "<" that stays, as in "a < b", is not found again.
        at = open + 1;
        std::size_t name = open + 1;
        if (name < text.size() && text[name] == '/')
            ++name;
        if (name >= text.size() || !isAsciiLetter(text[name]))
            continue;
        const std::size_t gt = text.find('>', name + 1);
        // A tag that is never closed stays in the text.
        if (gt == std::string_view::npos)
            break;
        out.append(text.substr(copied, open - copied));
        copied = gt + 1;
        at = copied;
    }
    out.append(text.substr(copied));
    return out;
}

SearchReply SearchReply::parse(std::string_view reply) {
    const std::string text = withoutTags(reply);
    static constexpr std::string_view next = "Next:";
    SearchReply parsed;
    const std::size_t split = text.find(next);
    // Without the marker `split` is npos, and substr() takes the whole text.
    parsed.answer = Unicode::trimmed(std::string_view(text).substr(0, split));
    if (split == std::string::npos)
        return parsed;
    std::string_view rest = std::string_view(text).substr(split + next.size());
    // A second "Next:" ends the follow-ups.
    rest = rest.substr(0, rest.find(next));
    while (parsed.followUps.size() < followUpLimit) {
        const std::size_t bar = rest.find('|');
        const std::string item = trimmedItem(rest.substr(0, bar));
        // Items passed over don't count towards the limit. The longest one kept has 89 characters.
        if (!item.empty() && Unicode::characterCount(item) < followUpLength)
            parsed.followUps.push_back(item);
        if (bar == std::string_view::npos)
            break;
        rest = rest.substr(bar + 1);
    }
    return parsed;
}

}  // namespace orvo
