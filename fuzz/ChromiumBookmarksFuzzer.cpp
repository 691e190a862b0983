// A Chromium-family "Bookmarks" file (JSON) as the importer walks it from
// disk: the input is the file.

#include "FuzzInput.h"
#include "library/BrowserImporter.h"

using namespace orvo;
using orvo::fuzz::check;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::usePrivateHome();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = fuzz::writeHomeFile("Bookmarks", data, size);
    const auto pairs = BrowserImporter::chromiumBookmarks(file);
    if (!pairs)
        return 0;
    for (const auto& pair : *pairs)
        check(pair.first.scheme() == "http" || pair.first.scheme() == "https", "only web addresses are kept");
    return 0;
}
