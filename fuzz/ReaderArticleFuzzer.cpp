// The reader's extraction script's answer, which comes from the page's process.

#include "FuzzInput.h"
#include "core/ReaderArticle.h"

using namespace orvo;
using orvo::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Parsed on the first input and reused for later ones; the dereference relies on this fixed
    // address parsing.
    static const Url page = *Url::parse("https://example.com/story");
    const std::string_view answer(reinterpret_cast<const char*>(data), size);
    // An answer that gives no article passes; the limits below apply only to one that was built.
    if (auto article = ReaderArticle::fromAnswer(answer, page, "Tab title", "example.com")) {
        check(article->blocks.size() <= ReaderArticle::mostBlocks, "no more blocks than the limit");
        check(article->minutes >= 1, "at least a minute to read");
    }
    return 0;
}
