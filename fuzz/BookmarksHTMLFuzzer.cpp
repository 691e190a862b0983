// An exported bookmarks file (HTML) as the importer reads it from disk: the
// input is the file.

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "FuzzInput.h"
#include "library/BrowserImporter.h"

using namespace orvo;
using orvo::fuzz::check;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::usePrivateHome();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view contents(reinterpret_cast<const char*>(data), size);

    const auto file = std::filesystem::path(std::getenv("HOME")) / "bookmarks.html";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    }
    for (const auto& [url, title] : BrowserImporter::readHTML(file)) {
        check(url.scheme() == "http" || url.scheme() == "https", "only web addresses are kept");
        check(!title.empty(), "an anchor's title falls back to its address");
    }
    return 0;
}
