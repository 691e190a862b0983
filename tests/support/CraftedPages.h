#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orvo::test {

// A database file built page by page, the way a damaged or hostile file may
// hold its pages: cells and pointers laid where a test wants them.
class CraftedPages {
  public:
    // A file of one page, a header and nothing else; its pages are
    // `pageSize` bytes, none kept back.
    explicit CraftedPages(std::uint32_t pageSize);
    // A real database file of 4096-byte pages, to add pages to.
    static CraftedPages from(std::string file);

    // SQLite's variable-length integer.
    static std::string varint(std::uint64_t value);
    // A record of text fields, and a row of the defaults table: a key, the
    // tag of a text and the text.
    static std::string textRecord(const std::vector<std::string>& texts);
    static std::string defaultsRecord(const std::string& key, const std::string& value);
    // How many bytes of a table row's payload stay on its page.
    std::size_t localSize(std::size_t payload) const;
    // The largest record `make(n)` for an n up to `size` whose cell keeps
    // the least on its page that a record with overflow pages can: SQLite
    // puts it there when the rest fills whole overflow pages.
    std::string smallestCell(const std::function<std::string(std::size_t)>& make, std::size_t size) const;

    // Appends a page of zeros; its number.
    std::uint32_t addPage();
    // Appends overflow pages holding `bytes`, each pointing to the next and
    // the last to none; the first one's number.
    std::uint32_t addChain(const std::string& bytes);
    // Sets the page an overflow page points to.
    void link(std::uint32_t page, std::uint32_t next);
    // A table leaf's cell for `record`, whose overflow, if it has any, is on
    // the chain starting at `overflow`; `payload` is what the cell says the
    // record's size is.
    std::string tableCell(const std::string& record, std::uint32_t overflow, std::uint64_t payload) const;
    std::string tableCell(const std::string& record, std::uint32_t overflow) const {
        return tableCell(record, overflow, record.size());
    }
    // Makes `page` a table leaf with `cells` laid at their offsets and the
    // cell pointers `pointers`.
    struct Placed {
        std::size_t offset;
        std::string bytes;
    };
    void leaf(std::uint32_t page,
              const std::vector<Placed>& cells,
              const std::vector<std::uint16_t>& pointers);
    // A record's cell at the end of a new leaf, named by `pointers` pointers,
    // its overflow on new pages after it: the leaf's number.
    std::uint32_t addLeafPointedAtOften(const std::string& record, std::size_t pointers);

    // The file, with the page count in its header set to its pages.
    std::string file();

    std::uint32_t pageSize() const { return pageSize_; }
    std::uint32_t pageCount() const { return static_cast<std::uint32_t>(bytes_.size() / pageSize_); }

  private:
    CraftedPages() = default;
    void put(std::size_t at, int width, std::uint64_t value);

    std::uint32_t pageSize_ = 4096;
    std::string bytes_;
};

}  // namespace orvo::test
