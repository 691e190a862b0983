// Pages of a damaged database file, read without its table of tables when a
// defaults file is salvaged: the bytes may be anything. An input that starts
// as a database file is read as it is; any other gets a database header of a
// small page size in front, so that the fuzzer's bytes are read as pages.

#include <algorithm>
#include <string>

#include "FuzzInput.h"
#include "platform/Defaults.h"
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
    // As a salvage reads the defaults file.
    const PageScan::Limits limits{Defaults::recordLimit, 6};
    const auto pages = PageScan::read(image, limits);
    const std::size_t pageCount = image.size() / 512;
    // No byte of the file goes into more than one record as a cell's, nor
    // into more than one as an overflow page's: whatever its pointers say,
    // the records together are no larger than twice the file.
    std::size_t handedOut = 0;
    for (const auto& record : pages.records) {
        check(record.page >= 1 && record.page <= pageCount, "a record lies on a page of the file");
        check(record.fields.size() <= limits.fields, "a record has no more fields than the limit");
        for (const auto& field : record.fields)
            handedOut += field.bytes.size();
    }
    check(handedOut <= 2 * image.size(), "the records are no larger than twice the file");
    for (const auto page : pages.damaged)
        check(page >= 1 && page <= pageCount, "a damaged page is a page of the file");
    // The damaged pages read again on their own, as a salvage reads them in
    // the file as it was before its journal: only those pages give records
    // (one whose overflow pages another page's record took may now), and
    // no more than the whole file would.
    const auto again = PageScan::read(image, limits, &pages.damaged);
    std::size_t againOut = 0;
    for (const auto& record : again.records) {
        check(std::find(pages.damaged.begin(), pages.damaged.end(), record.page) != pages.damaged.end(),
              "a page read alone is one of the pages asked for");
        for (const auto& field : record.fields)
            againOut += field.bytes.size();
    }
    check(againOut <= 2 * image.size(), "the pages read alone are no larger than twice the file");
    return 0;
}
