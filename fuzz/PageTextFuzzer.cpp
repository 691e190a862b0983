// The page text a page's script hands back, cut to a number of characters as
// the assistant asks for it.

#include "FuzzInput.h"
#include "platform/Unicode.h"

using namespace orvo;
using orvo::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput input(data, size);
    const std::size_t limit = input.word();
    const auto text = input.rest();
    const auto cut = Unicode::prefix(text, limit);
    check(cut.size() <= text.size() && text.substr(0, cut.size()) == cut, "the cut is a prefix of the text");
    check(Unicode::characterCount(cut) <= limit, "the cut holds at most the limit");
    (void)Unicode::trimmed(text);
    (void)Unicode::lowercased(text);
    return 0;
}
