// Pages of a damaged database file, read without its table of tables when a
// defaults file is salvaged: the bytes may be anything. An input that starts
// as a database file is read as it is; any other gets a database header of a
// small page size in front, so that the fuzzer's bytes are read as pages.

#include <string>

#include "FuzzInput.h"
#include "platform/PageScan.h"

using namespace orvo;
using orvo::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput input(data, size);
    std::string image(input.rest());
    if (!image.starts_with(std::string_view("SQLite format 3\0", 16))) {
        // The first byte picks the page size (512 to 4096) and the space
        // each page keeps for itself.
        const std::uint8_t pick = input.byte();
        const std::uint32_t pageSize = 512u << (pick % 4);
        std::string header(100, '\0');
        header.replace(0, 16, std::string("SQLite format 3\0", 16));
        header[16] = static_cast<char>(pageSize >> 8);
        header[17] = static_cast<char>(pageSize & 0xFF);
        header[18] = header[19] = 1;
        header[20] = static_cast<char>((pick >> 2) % 33);
        header[21] = 64;
        header[22] = header[23] = 32;
        image = header + std::string(input.rest());
    }
    const auto pages = PageScan::read(image);
    const std::size_t pageCount = image.size() / 512;
    for (const auto& record : pages.records) {
        check(record.page >= 1 && record.page <= pageCount, "a record lies on a page of the file");
        for (const auto& field : record.fields)
            check(field.bytes.size() <= image.size() * 2, "a field is no larger than the pages it spans");
    }
    for (const auto page : pages.damaged)
        check(page >= 1 && page <= pageCount, "a damaged page is a page of the file");
    // The damaged pages read again on their own, as a salvage reads them in
    // the file as it was before its journal.
    const auto again = PageScan::read(image, &pages.damaged);
    check(again.records.empty(), "a page that doesn't decode doesn't decode when read alone");
    return 0;
}
