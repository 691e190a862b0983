// An exported bookmarks file (HTML) as the importer reads it from disk: the
// input is the file.

#include "FuzzInput.h"
#include "library/BrowserImporter.h"

using namespace orvo;
using orvo::fuzz::check;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::usePrivateHome();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = fuzz::writeHomeFile("bookmarks.html", data, size);
    const auto pairs = BrowserImporter::readHTML(file);
    if (!pairs)
        return 0;
    for (const auto& [url, title] : *pairs) {
        check(url.scheme() == "http" || url.scheme() == "https", "only web addresses are kept");
        check(!title.empty(), "an anchor's title falls back to its address");
    }
    return 0;
}
