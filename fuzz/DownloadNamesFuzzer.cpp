// The file name a site suggests for a download, made safe and numbered.

#include "FuzzInput.h"
#include "core/DownloadNames.h"

using namespace orvo;
using orvo::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput input(data, size);
    const int counter = input.word();
    // A file system takes names of some dozens of bytes at the least.
    const std::size_t maxBytes = 32 + input.byte();
    // The engine hands the suggestion over as a C string.
    auto suggested = input.rest();
    suggested = suggested.substr(0, suggested.find('\0'));

    const auto name = DownloadNames::fileName(suggested);
    check(!name.empty() && name.front() != '.', "a name is neither empty nor hidden");
    check(name.find('/') == std::string::npos && name.find(':') == std::string::npos,
          "a name holds no \"/\" or \":\"");

    const auto numbered = DownloadNames::numbered(name, counter, maxBytes);
    check(numbered.size() <= maxBytes, "a numbered name fits");
    check(!numbered.empty() && numbered.front() != '.', "a numbered name is neither empty nor hidden");
    check(numbered.find('/') == std::string::npos, "a numbered name holds no \"/\"");
    return 0;
}
