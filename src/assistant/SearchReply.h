#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvo {

// The model's reply to a search, read into an answer and follow-up searches.
struct SearchReply {
    static constexpr std::size_t followUpLimit = 3;
    static constexpr std::size_t followUpLength = 90;

    std::string answer;
    std::vector<std::string> followUps;

    // Removes every opening or closing tag that begins with a letter; splits
    // at "Next:": the first piece, trimmed, is the answer; the second, split
    // at "|", gives up to three follow-ups, each trimmed of white space,
    // dashes, bullets and quotation marks, none empty or 90 characters long.
    static SearchReply parse(std::string_view reply);

    // The text without tags ("<b>", "</b>", "<br/>"); a "<" not followed by
    // a letter, or by "/" and a letter, stays.
    static std::string withoutTags(std::string_view text);
};

}  // namespace orvo
