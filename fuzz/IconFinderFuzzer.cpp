// The icon finder script's answer, and the icons then tried for the page.
// The first line of the input is the page's address, the rest the answer.

#include "FuzzInput.h"
#include "core/PageScripts.h"

using namespace orvo;
using orvo::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto newline = text.find('\n');
    const auto page = Url::parse(text.substr(0, newline));
    const auto answer = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);

    const auto declared = PageScripts::iconsFromAnswer(answer);
    if (page) {
        const auto candidates = PageScripts::iconCandidates(declared, *page);
        check(candidates.size() <= declared.size() + 1, "at most one icon besides the declared ones");
    }
    return 0;
}
