#include "platform/PageScan.h"

#include <algorithm>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/Defaults.h"
#include "support/CraftedPages.h"
#include "support/MemoryPeak.h"

namespace orvo {
namespace {

using test::CraftedPages;

// As a salvage reads the defaults file.
constexpr PageScan::Limits defaultsLimits{Defaults::recordLimit, 6};

std::size_t bytesOf(const PageScan::Pages& pages) {
    std::size_t bytes = 0;
    for (const auto& record : pages.records)
        for (const auto& field : record.fields)
            bytes += field.bytes.size();
    return bytes;
}

// A record of one text of about `size` bytes whose cell keeps the least of
// it on its page, so that many pointers fit beside it.
std::string overflowingRecord(const CraftedPages& pages, std::size_t size) {
    return pages.smallestCell([](std::size_t n) { return CraftedPages::textRecord({std::string(n, 'r')}); },
                              size);
}

struct Outcome {
    std::size_t records;
    // Pages that must be among the damaged ones.
    std::vector<std::uint32_t> damaged;
};

struct Case {
    const char* name;
    // Builds the file; what reading it gives.
    std::function<std::pair<std::string, Outcome>()> build;
    PageScan::Limits limits = defaultsLimits;
};

// A file of pages a hostile or damaged file may hold gives each record of
// it once at most, and the reader holds no more than a few times the file,
// whatever its pointers and sizes say.
TEST(PageScan, CraftedPagesAreReadWithinTheFilesSize) {
    constexpr std::size_t fileSize = 4u << 20;
    const Case cases[] = {
        {"many pointers to one cell",
         [] {
             CraftedPages pages(4096);
             pages.addLeafPointedAtOften(overflowingRecord(pages, fileSize), 100);
             return std::pair{pages.file(), Outcome{1, {}}};
         }},
        {"a cell inside another",
         [] {
             CraftedPages pages(4096);
             const std::uint32_t leaf = pages.addPage();
             // The inner cell is a whole cell of its own, with a chain as
             // long as the file, lying in the outer one's text.
             const std::string record = overflowingRecord(pages, fileSize);
             const std::uint32_t chain = pages.addChain(record.substr(pages.localSize(record.size())));
             const std::string inner = pages.tableCell(record, chain);
             const std::string outer = pages.tableCell(CraftedPages::textRecord({"<" + inner + ">"}), 0);
             const std::size_t at = 4096 - outer.size();
             const std::size_t innerAt = at + outer.find(inner);
             pages.leaf(leaf, {{at, outer}},
                        {static_cast<std::uint16_t>(at), static_cast<std::uint16_t>(innerAt)});
             return std::pair{pages.file(), Outcome{1, {}}};
         }},
        {"several pages sharing one overflow chain",
         [] {
             CraftedPages pages(4096);
             std::vector<std::uint32_t> leaves;
             for (int i = 0; i < 40; ++i)
                 leaves.push_back(pages.addPage());
             const std::string record = overflowingRecord(pages, fileSize);
             const std::uint32_t chain = pages.addChain(record.substr(pages.localSize(record.size())));
             const std::string cell = pages.tableCell(record, chain);
             for (const auto leaf : leaves)
                 pages.leaf(leaf, {{4096 - cell.size(), cell}},
                            {static_cast<std::uint16_t>(4096 - cell.size())});
             // The first page's record takes the chain; the others are
             // damaged.
             return std::pair{pages.file(), Outcome{1, {leaves.begin() + 1, leaves.end()}}};
         }},
        {"chains looping among several records",
         [] {
             CraftedPages pages(4096);
             std::vector<std::uint32_t> leaves;
             for (int i = 0; i < 40; ++i)
                 leaves.push_back(pages.addPage());
             const std::string record = overflowingRecord(pages, fileSize);
             const std::uint32_t chain = pages.addChain(std::string(8 * 4092, 'l'));
             // Eight pages in a ring; each leaf enters it at another page
             // and declares a record the size of the file.
             pages.link(chain + 7, chain);
             for (std::size_t i = 0; i < leaves.size(); ++i) {
                 const std::string cell = pages.tableCell(record, chain + static_cast<std::uint32_t>(i % 8));
                 pages.leaf(leaves[i], {{4096 - cell.size(), cell}},
                            {static_cast<std::uint16_t>(4096 - cell.size())});
             }
             while (pages.pageCount() * 4096ull < fileSize)
                 pages.addPage();
             return std::pair{pages.file(), Outcome{0, leaves}};
         }},
        {"a size past any row",
         [] {
             CraftedPages pages(4096);
             const std::uint32_t leaf = pages.addLeafPointedAtOften(overflowingRecord(pages, fileSize), 1);
             return std::pair{pages.file(), Outcome{0, {leaf}}};
         },
         {fileSize / 4, 6}},
        {"a size past the file",
         [] {
             CraftedPages pages(4096);
             const std::uint32_t leaf = pages.addPage();
             const std::uint32_t chain = pages.addChain(std::string(4092, 'h'));
             const std::string cell =
                 pages.tableCell(CraftedPages::textRecord({"huge"}), chain, std::uint64_t{1} << 62);
             pages.leaf(leaf, {{4096 - cell.size(), cell}}, {static_cast<std::uint16_t>(4096 - cell.size())});
             return std::pair{pages.file(), Outcome{0, {leaf, chain}}};
         }},
        {"more fields than any row",
         [] {
             CraftedPages pages(4096);
             const std::uint32_t leaf = pages.addPage();
             const std::string cell =
                 pages.tableCell(CraftedPages::textRecord(std::vector<std::string>(7, "f")), 0);
             pages.leaf(leaf, {{4096 - cell.size(), cell}}, {static_cast<std::uint16_t>(4096 - cell.size())});
             return std::pair{pages.file(), Outcome{0, {leaf}}};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [image, expected] = c.build();
        const test::MemoryPeak peak;
        std::size_t handedOut = 0;
        std::size_t records = 0;
        std::vector<std::uint32_t> damaged;
        {
            const auto pages = PageScan::read(image, c.limits);
            handedOut = bytesOf(pages);
            records = pages.records.size();
            damaged = pages.damaged;
        }
        const std::size_t held = peak.above();
        EXPECT_EQ(records, expected.records);
        for (const auto page : expected.damaged)
            EXPECT_NE(std::find(damaged.begin(), damaged.end(), page), damaged.end()) << "page " << page;
        EXPECT_LE(handedOut, image.size());
        // What the reader held at its most, its records with it, above
        // what the process held before: a few times the file, with room
        // for the allocator's own.
        EXPECT_LE(held, 3 * image.size() + (8u << 20)) << "file of " << image.size();
    }
}

// A file SQLite writes reads back whole: every row once, as it was written.
TEST(PageScan, ASoundFileGivesEveryRowOnce) {
    CraftedPages pages(4096);
    const std::uint32_t leaf = pages.addPage();
    const std::string big(20000, 'b');
    const std::string bigRecord = CraftedPages::textRecord({"big", big});
    const std::uint32_t chain = pages.addChain(bigRecord.substr(pages.localSize(bigRecord.size())));
    const std::string first = pages.tableCell(bigRecord, chain);
    const std::string second = pages.tableCell(CraftedPages::textRecord({"small", "value"}), 0);
    const std::size_t secondAt = 4096 - second.size();
    const std::size_t firstAt = secondAt - first.size();
    pages.leaf(leaf, {{firstAt, first}, {secondAt, second}},
               {static_cast<std::uint16_t>(firstAt), static_cast<std::uint16_t>(secondAt)});
    const auto read = PageScan::read(pages.file(), defaultsLimits);
    ASSERT_EQ(read.records.size(), 2u);
    EXPECT_TRUE(read.damaged.empty());
    ASSERT_EQ(read.records[0].fields.size(), 2u);
    EXPECT_EQ(read.records[0].fields[1].bytes, big);
    EXPECT_EQ(read.records[0].page, leaf);
    ASSERT_EQ(read.records[1].fields.size(), 2u);
    EXPECT_EQ(read.records[1].fields[1].bytes, "value");
}

}  // namespace
}  // namespace orvo
