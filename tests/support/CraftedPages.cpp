/*
 * Builds SQLite files byte by byte in one string, with pages counted from 1 and fixed-width
 * numbers stored big-endian. The record and cell functions return bytes without touching the file;
 * addPage(), addChain() and leaf() change it. localSize() ties them together, as it decides where
 * a record is cut between its cell and the overflow chain. file() comes last, since it writes the
 * final page count.
 */
#include "support/CraftedPages.h"

#include <algorithm>

namespace orvo::test {

CraftedPages::CraftedPages(std::uint32_t pageSize) : pageSize_(pageSize), bytes_(pageSize, '\0') {
    bytes_.replace(0, 16, std::string("SQLite format 3\0", 16));
    // 65536 doesn't fit in two bytes; the format writes it as 1 here and as 0 for the start of the
    // cell content below.
    put(16, 2, pageSize == 65536 ? 1 : pageSize);
    bytes_[18] = bytes_[19] = 1;
    bytes_[21] = 64;
    bytes_[22] = bytes_[23] = 32;
    put(44, 4, 4);
    put(56, 4, 1);
    // Page 1 is an empty table leaf: the table of tables names nothing.
    bytes_[100] = 0x0D;
    put(105, 2, pageSize == 65536 ? 0 : pageSize);
}

CraftedPages CraftedPages::from(std::string file) {
    CraftedPages pages;
    pages.pageSize_ = 4096;
    pages.bytes_ = std::move(file);
    return pages;
}

std::string CraftedPages::varint(std::uint64_t value) {
    // Past 56 bits a varint takes nine bytes, the last holding eight full bits. Shorter ones hold
    // seven bits a byte, the high bit set on each but the last: 300 is 2 * 128 + 44, so 0x82 0x2C.
    if (value >> 56) {
        std::string out(9, '\0');
        out[8] = static_cast<char>(value & 0xFF);
        value >>= 8;
        for (int i = 7; i >= 0; --i, value >>= 7)
            out[static_cast<std::size_t>(i)] = static_cast<char>((value & 0x7F) | 0x80);
        return out;
    }
    std::string out;
    do {
        out.insert(out.begin(), static_cast<char>(value & 0x7F));
        value >>= 7;
    } while (value);
    for (std::size_t i = 0; i + 1 < out.size(); ++i)
        out[i] = static_cast<char>(out[i] | 0x80);
    return out;
}

std::string CraftedPages::textRecord(const std::vector<std::string>& texts) {
    std::string types;
    for (const auto& text : texts)
        types += varint(2 * text.size() + 13);
    // A text of n bytes has type 2n + 13, and the header's size counts its own byte: "abc" gives
    // 0x02, 0x13 and the text. That size fits one byte while the header is under 128 bytes.
    std::string record = varint(types.size() + 1) + types;
    for (const auto& text : texts)
        record += text;
    return record;
}

std::string CraftedPages::defaultsRecord(const std::string& key, const std::string& value) {
    // Key, a one-byte integer (the tag of a text, 4) and the value.
    const std::string types =
        varint(2 * key.size() + 13) + std::string(1, '\x01') + varint(2 * value.size() + 13);
    return varint(types.size() + 1) + types + key + std::string(1, '\x04') + value;
}

std::size_t CraftedPages::localSize(std::size_t payload) const {
    const std::size_t u = pageSize_;
    const std::size_t most = u - 35;
    // With 4096-byte pages most is 4061 and least 489. A payload of 5000 keeps 489 + 4511 % 4092 =
    // 908 bytes; for 4500 the sum is 4500, over the most, so it keeps 489.
    const std::size_t least = (u - 12) * 32 / 255 - 23;
    if (payload <= most)
        return payload;
    const std::size_t local = least + (payload - least) % (u - 4);
    return local > most ? least : local;
}

std::string CraftedPages::smallestCell(const std::function<std::string(std::size_t)>& make,
                                       std::size_t size) const {
    const std::size_t least = (pageSize_ - 12) * 32 / 255 - 23;
    // Each try takes off what is past whole overflow pages; a varint that
    // grows shorter on the way asks for one more.
    for (std::size_t n = size; n > 0;) {
        std::string record = make(n);
        if (localSize(record.size()) == least)
            return record;
        // At 4096 bytes a record of 5000 is 419 over, and 4581 is 489 plus one full overflow page.
        // At least one comes off, so the loop ends.
        const std::size_t over = record.size() < least ? 1 : (record.size() - least) % (pageSize_ - 4);
        n -= std::min(n, std::max<std::size_t>(over, 1));
    }
    return make(0);
}

std::uint32_t CraftedPages::addPage() {
    bytes_.append(pageSize_, '\0');
    return pageCount();
}

std::uint32_t CraftedPages::addChain(const std::string& bytes) {
    std::uint32_t first = 0;
    std::uint32_t previous = 0;
    // Empty input adds no page and returns 0. The first four bytes of a page name the next; the
    // last page keeps its zeros, which end the chain.
    for (std::size_t at = 0; at < bytes.size(); at += pageSize_ - 4) {
        const std::uint32_t page = addPage();
        const std::size_t start = static_cast<std::size_t>(page - 1) * pageSize_;
        bytes_.replace(start + 4, std::min<std::size_t>(pageSize_ - 4, bytes.size() - at), bytes, at,
                       pageSize_ - 4);
        if (previous)
            link(previous, page);
        else
            first = page;
        previous = page;
    }
    return first;
}

void CraftedPages::link(std::uint32_t page, std::uint32_t next) {
    put(static_cast<std::size_t>(page - 1) * pageSize_, 4, next);
}

std::string CraftedPages::tableCell(const std::string& record,
                                    std::uint32_t overflow,
                                    std::uint64_t payload) const {
    // The cut follows the size the cell claims, which may differ from the record's own.
    const std::size_t local =
        localSize(static_cast<std::size_t>(std::min<std::uint64_t>(payload, SIZE_MAX / 2)));
    std::string cell = varint(payload) + varint(1) + record.substr(0, local);
    if (local < payload)
        for (int shift = 24; shift >= 0; shift -= 8)
            cell += static_cast<char>((overflow >> shift) & 0xFF);
    return cell;
}

void CraftedPages::leaf(std::uint32_t page,
                        const std::vector<Placed>& cells,
                        const std::vector<std::uint16_t>& pointers) {
    const std::size_t start = static_cast<std::size_t>(page - 1) * pageSize_;
    // On page 1 the leaf's header follows the 100 bytes of the file's, but cell offsets still
    // count from the page's start.
    const std::size_t head = start + (page == 1 ? 100 : 0);
    std::size_t content = pageSize_;
    for (const auto& cell : cells) {
        bytes_.replace(start + cell.offset, cell.bytes.size(), cell.bytes);
        content = std::min(content, cell.offset);
    }
    bytes_[head] = 0x0D;
    put(head + 1, 2, 0);
    put(head + 3, 2, pointers.size());
    put(head + 5, 2, content == 65536 ? 0 : content);
    bytes_[head + 7] = 0;
    for (std::size_t i = 0; i < pointers.size(); ++i)
        put(head + 8 + 2 * i, 2, pointers[i]);
}

std::uint32_t CraftedPages::addLeafPointedAtOften(const std::string& record, std::size_t pointers) {
    const std::uint32_t page = addPage();
    const std::size_t local = localSize(record.size());
    const std::uint32_t overflow = addChain(record.substr(local));
    const std::string cell = tableCell(record, overflow);
    // The cell ends flush with the page. The pointers grow toward it from byte 8, two bytes each,
    // and must stop before this offset to leave it whole.
    const std::size_t offset = pageSize_ - cell.size();
    leaf(page, {{offset, cell}}, std::vector<std::uint16_t>(pointers, static_cast<std::uint16_t>(offset)));
    return page;
}

std::string CraftedPages::file() {
    // Valid for this version of the file: the counter it was written with.
    put(28, 4, pageCount());
    // SQLite goes by the header's page count only when these two counters match.
    bytes_.replace(92, 4, bytes_, 24, 4);
    return bytes_;
}

void CraftedPages::put(std::size_t at, int width, std::uint64_t value) {
    for (int i = width - 1; i >= 0; --i, value >>= 8)
        bytes_[at + static_cast<std::size_t>(i)] = static_cast<char>(value & 0xFF);
}

}  // namespace orvo::test
