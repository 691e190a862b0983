// The outside texts of the search answer: the result rows the page's script
// hands back as JSON, the model's reply with its follow-ups, and the answer
// text read for its citation numbers.

#include <cstdint>

#include "FuzzInput.h"
#include "assistant/SearchCitations.h"
#include "assistant/SearchReply.h"
#include "assistant/SearchResults.h"
#include "platform/Unicode.h"

using namespace orvo;
using orvo::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput input(data, size);
    const auto text = input.rest();

    // The row limit is the script's; the reader takes every row it is given.
    for (const auto& row : SearchResults::rows(text))
        check(!row.title.empty(), "every row has a title");

    const auto reply = SearchReply::parse(text);
    check(reply.followUps.size() <= SearchReply::followUpLimit, "at most three follow-ups");
    for (const auto& followUp : reply.followUps) {
        check(!followUp.empty(), "no empty follow-up");
        check(Unicode::characterCount(followUp) < SearchReply::followUpLength, "follow-ups stay short");
    }
    (void)SearchReply::withoutTags(text);

    // The pieces, put back with their citations, never hold more than the text.
    std::size_t length = 0;
    for (const auto& piece : SearchCitations::cited(text))
        length += piece.text.size();
    check(length <= text.size(), "the pieces come from the text");
    return 0;
}
