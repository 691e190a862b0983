// A search engine's answer to a suggestion request. Every engine answers in
// the OpenSearch shape, some in ISO Latin-1; the corpus holds each engine's.

#include "FuzzInput.h"
#include "notch/SearchSuggester.h"

using namespace orvo;
using orvo::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto suggestions = SearchSuggester::parse(Bytes(data, data + size));
    check(suggestions.size() <= 6, "at most six suggestions");
    for (const auto& suggestion : suggestions) {
        check(!suggestion.empty(), "no empty suggestion");
        (void)SearchSuggester::distance(suggestion, "query");
    }
    return 0;
}
