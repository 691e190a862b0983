#include "platform/PageScan.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <unordered_set>

#include <sqlite3.h>

namespace orvo::PageScan {
namespace {

constexpr std::size_t headerSize = 100;

// The kinds of b-tree page, by their first byte.
constexpr std::uint8_t indexInterior = 0x02;
constexpr std::uint8_t tableInterior = 0x05;
constexpr std::uint8_t indexLeaf = 0x0A;
constexpr std::uint8_t tableLeaf = 0x0D;

std::uint32_t bigEndian(std::string_view bytes, std::size_t at, int width) {
    std::uint32_t value = 0;
    for (int i = 0; i < width; ++i)
        value = value << 8 | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

// A variable-length integer at `at` of `bytes`, ending before `end`; where
// it ends is put in `at`. Nothing when it runs past `end`.
std::optional<std::uint64_t> varint(std::string_view bytes, std::size_t& at, std::size_t end) {
    std::uint64_t value = 0;
    for (int i = 0; i < 9; ++i) {
        if (at >= end)
            return std::nullopt;
        const auto byte = static_cast<std::uint8_t>(bytes[at++]);
        if (i == 8)
            return value << 8 | byte;
        value = value << 7 | (byte & 0x7F);
        if (!(byte & 0x80))
            return value;
    }
    return std::nullopt;
}

// The bytes a value of a record's serial type takes; nothing for the two
// types no record may hold.
std::optional<std::uint64_t> fieldSize(std::uint64_t type) {
    static constexpr std::uint64_t sizes[] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0};
    if (type < 10)
        return sizes[type];
    if (type < 12)
        return std::nullopt;
    return (type - 12) / 2;
}

class Scanner {
  public:
    Scanner(std::string_view image, Limits limits) : image_(image), limits_(limits) {}

    bool start() {
        if (image_.size() < headerSize || image_.compare(0, 16, std::string_view("SQLite format 3\0", 16)) != 0)
            return false;
        const std::uint32_t size = bigEndian(image_, 16, 2);
        pageSize_ = size == 1 ? 65536 : size;
        if (pageSize_ < 512 || pageSize_ > 65536 || (pageSize_ & (pageSize_ - 1)) != 0)
            return false;
        const auto reserved = static_cast<std::uint8_t>(image_[20]);
        usable_ = pageSize_ - reserved;
        if (usable_ < 480)
            return false;
        pageCount_ = static_cast<std::uint32_t>(std::min<std::size_t>(image_.size() / pageSize_, UINT32_MAX));
        // The size the header gives, when it is valid for this version of
        // the file: pages past it are left over from before.
        const std::uint32_t stated = bigEndian(image_, 28, 4);
        if (stated > 0 && bigEndian(image_, 24, 4) == bigEndian(image_, 92, 4))
            pageCount_ = std::min(pageCount_, stated);
        readFreeList();
        return pageCount_ > 0;
    }

    std::uint32_t pageCount() const { return pageCount_; }
    bool isFree(std::uint32_t page) const { return free_.count(page) > 0; }
    bool isOverflow(std::uint32_t page) const { return overflow_.count(page) > 0; }

    // The records of one page when it is a b-tree page that decodes whole,
    // their overflow chains too; nothing otherwise.
    std::optional<std::vector<Record>> page(std::uint32_t number) {
        const std::string_view bytes = pageBytes(number);
        const std::size_t head = number == 1 ? headerSize : 0;
        if (bytes.size() < head + 8)
            return std::nullopt;
        const auto kind = static_cast<std::uint8_t>(bytes[head]);
        if (kind != indexInterior && kind != tableInterior && kind != indexLeaf && kind != tableLeaf)
            return std::nullopt;
        const bool interior = kind == indexInterior || kind == tableInterior;
        const std::size_t pointers = head + (interior ? 12 : 8);
        const std::size_t cells = bigEndian(bytes, head + 3, 2);
        const std::size_t pointersEnd = pointers + 2 * cells;
        if (pointersEnd > usable_)
            return std::nullopt;
        std::size_t content = bigEndian(bytes, head + 5, 2);
        if (content == 0)
            content = 65536;
        if (content < pointersEnd || content > usable_ || static_cast<std::uint8_t>(bytes[head + 7]) > 60)
            return std::nullopt;
        if (interior && !inRange(bigEndian(bytes, head + 8, 4)))
            return std::nullopt;
        if (!freeBlocksSound(bytes, bigEndian(bytes, head + 1, 2), content))
            return std::nullopt;

        std::vector<Record> records;
        std::vector<std::uint32_t> chains;
        // Where each cell read so far starts and ends. SQLite never lets two
        // cells share a byte: a pointer to a cell already read, or into one,
        // names nothing new, and is passed over rather than read again.
        std::map<std::size_t, std::size_t> taken;
        for (std::size_t i = 0; i < cells; ++i) {
            const std::size_t start = bigEndian(bytes, pointers + 2 * i, 2);
            std::size_t at = start;
            if (at < content || at >= usable_)
                return std::nullopt;
            if (interior) {
                if (at + 4 > usable_ || !inRange(bigEndian(bytes, at, 4)))
                    return std::nullopt;
                at += 4;
            }
            if (kind == tableInterior) {
                if (!varint(bytes, at, usable_))
                    return std::nullopt;
                claim(taken, start, at);
                continue;
            }
            const auto payload = varint(bytes, at, usable_);
            if (!payload || *payload > limits_.recordBytes ||
                *payload > static_cast<std::uint64_t>(pageCount_) * usable_)
                return std::nullopt;
            if (kind == tableLeaf && !varint(bytes, at, usable_))
                return std::nullopt;
            const auto size = static_cast<std::size_t>(*payload);
            const std::size_t local = localSize(size, kind == tableLeaf);
            const std::size_t end = at + local + (local < size ? 4 : 0);
            if (end > usable_)
                return std::nullopt;
            if (!claim(taken, start, end))
                continue;
            std::string whole;
            if (!assemble(bytes, at, local, size, whole, chains))
                return std::nullopt;
            Record record;
            record.inTable = kind == tableLeaf;
            record.page = number;
            if (!decode(whole, limits_.fields, record.fields))
                return std::nullopt;
            records.push_back(std::move(record));
        }
        overflow_.insert(chains.begin(), chains.end());
        return records;
    }

  private:
    bool inRange(std::uint32_t page) const { return page >= 1 && page <= pageCount_; }

    std::string_view pageBytes(std::uint32_t number) const {
        if (!inRange(number))
            return {};
        return image_.substr(static_cast<std::size_t>(number - 1) * pageSize_, usable_);
    }

    // The list of free pages as the header gives it, when every page it
    // names is in the file and its pages hold no more than they can: a
    // list that is itself damaged names nothing, rather than pages in use.
    void readFreeList() {
        std::uint32_t trunk = bigEndian(image_, 32, 4);
        const std::uint32_t total = bigEndian(image_, 36, 4);
        std::set<std::uint32_t> found;
        while (trunk != 0) {
            if (!inRange(trunk) || found.count(trunk) || found.size() > total)
                return;
            found.insert(trunk);
            const std::string_view bytes = pageBytes(trunk);
            const std::uint32_t leaves = bigEndian(bytes, 4, 4);
            if (leaves > (usable_ - 8) / 4)
                return;
            for (std::uint32_t i = 0; i < leaves; ++i) {
                const std::uint32_t leaf = bigEndian(bytes, 8 + 4 * static_cast<std::size_t>(i), 4);
                if (!inRange(leaf))
                    return;
                found.insert(leaf);
            }
            trunk = bigEndian(bytes, 0, 4);
        }
        if (found.size() == total)
            free_ = std::move(found);
    }

    // Whether the chain of free blocks inside a page runs forward within
    // the cell content area, as SQLite keeps it.
    bool freeBlocksSound(std::string_view bytes, std::size_t block, std::size_t content) const {
        std::size_t after = content;
        while (block != 0) {
            if (block < after || block + 4 > usable_)
                return false;
            const std::size_t size = bigEndian(bytes, block + 2, 2);
            if (size < 4 || block + size > usable_)
                return false;
            after = block + size;
            block = bigEndian(bytes, block, 2);
        }
        return true;
    }

    // Marks the bytes from `start` to `end` of a page as a cell's, unless
    // they overlap a cell read before.
    static bool claim(std::map<std::size_t, std::size_t>& taken, std::size_t start, std::size_t end) {
        const auto after = taken.upper_bound(start);
        if (after != taken.end() && after->first < end)
            return false;
        if (after != taken.begin() && std::prev(after)->second > start)
            return false;
        taken.emplace(start, end);
        return true;
    }

    // How much of a payload stays on its page, as SQLite decides it.
    std::size_t localSize(std::size_t payload, bool table) const {
        const std::size_t u = usable_;
        const std::size_t most = table ? u - 35 : (u - 12) * 64 / 255 - 23;
        const std::size_t least = (u - 12) * 32 / 255 - 23;
        if (payload <= most)
            return payload;
        const std::size_t local = least + (payload - least) % (u - 4);
        return local > most ? least : local;
    }

    // The payload of a cell whose `local` bytes start at `at`, followed into
    // its overflow pages, whose numbers are added to `chains`. An overflow
    // page gives its bytes to one record in a scan: a page an earlier record
    // took (another cell's chain run into this one, or this chain looping
    // back on itself) makes this record damaged. So no overflow page goes
    // into more than one record, whatever the pointers say.
    bool assemble(std::string_view bytes,
                  std::size_t at,
                  std::size_t local,
                  std::size_t payload,
                  std::string& whole,
                  std::vector<std::uint32_t>& chains) {
        whole.reserve(payload);
        whole.assign(bytes.substr(at, local));
        if (local == payload)
            return true;
        std::uint32_t next = bigEndian(bytes, at + local, 4);
        std::size_t left = payload - local;
        while (left > 0) {
            if (!inRange(next) || isFree(next) || !used_.insert(next).second)
                return false;
            const std::string_view page = pageBytes(next);
            const std::size_t take = std::min(left, usable_ - 4);
            whole.append(page.substr(4, take));
            chains.push_back(next);
            left -= take;
            next = bigEndian(page, 0, 4);
        }
        return next == 0;
    }

    // A record's fields; false unless its header and body fill it exactly,
    // with no more than `most` fields.
    static bool decode(std::string_view record, std::size_t most, std::vector<Field>& fields) {
        std::size_t at = 0;
        const auto header = varint(record, at, record.size());
        if (!header || *header < at || *header > record.size())
            return false;
        const auto headerEnd = static_cast<std::size_t>(*header);
        std::size_t body = headerEnd;
        while (at < headerEnd) {
            const auto type = varint(record, at, headerEnd);
            if (!type || fields.size() == most)
                return false;
            const auto size = fieldSize(*type);
            if (!size || *size > record.size() - body)
                return false;
            const auto length = static_cast<std::size_t>(*size);
            Field field;
            if (*type == 0) {
                field.kind = Field::Kind::null;
            } else if (*type <= 6) {
                std::uint64_t value = static_cast<std::uint8_t>(record[body]) & 0x80 ? ~std::uint64_t{0} : 0;
                for (std::size_t i = 0; i < length; ++i)
                    value = value << 8 | static_cast<std::uint8_t>(record[body + i]);
                field.kind = Field::Kind::integer;
                field.integer = static_cast<std::int64_t>(value);
            } else if (*type == 7) {
                std::uint64_t bits = 0;
                for (std::size_t i = 0; i < 8; ++i)
                    bits = bits << 8 | static_cast<std::uint8_t>(record[body + i]);
                field.kind = Field::Kind::real;
                std::memcpy(&field.real, &bits, sizeof bits);
            } else if (*type == 8 || *type == 9) {
                field.kind = Field::Kind::integer;
                field.integer = *type == 9;
            } else {
                field.kind = *type % 2 ? Field::Kind::text : Field::Kind::blob;
                field.bytes.assign(record.substr(body, length));
            }
            body += length;
            fields.push_back(std::move(field));
        }
        return at == headerEnd && body == record.size();
    }

    std::string_view image_;
    Limits limits_;
    std::uint32_t pageSize_ = 0;
    std::size_t usable_ = 0;
    std::uint32_t pageCount_ = 0;
    std::set<std::uint32_t> free_;
    // Overflow pages of the records of pages that decode whole.
    std::unordered_set<std::uint32_t> overflow_;
    // Every overflow page a record has been read from, whether its page
    // decoded or not.
    std::unordered_set<std::uint32_t> used_;
};

}  // namespace

Pages read(std::string_view image, Limits limits, const std::vector<std::uint32_t>* only) {
    Pages pages;
    Scanner scanner(image, limits);
    if (!scanner.start())
        return pages;
    std::vector<std::uint32_t> numbers;
    if (only) {
        numbers = *only;
    } else {
        for (std::uint32_t n = 1; n <= scanner.pageCount(); ++n)
            numbers.push_back(n);
    }
    std::vector<std::uint32_t> undecoded;
    for (const std::uint32_t n : numbers) {
        if (n < 1 || n > scanner.pageCount() || scanner.isFree(n))
            continue;
        if (auto records = scanner.page(n))
            std::move(records->begin(), records->end(), std::back_inserter(pages.records));
        else
            undecoded.push_back(n);
    }
    // An overflow page is known only once the record it carries is read,
    // which may be on a page after it.
    for (const std::uint32_t n : undecoded)
        if (!scanner.isOverflow(n))
            pages.damaged.push_back(n);
    return pages;
}

void bind(sqlite3_stmt* stmt, int index, const Field& field) {
    const auto size = static_cast<int>(std::min<std::size_t>(field.bytes.size(), INT32_MAX));
    switch (field.kind) {
        case Field::Kind::null:
            sqlite3_bind_null(stmt, index);
            break;
        case Field::Kind::integer:
            sqlite3_bind_int64(stmt, index, field.integer);
            break;
        case Field::Kind::real:
            sqlite3_bind_double(stmt, index, field.real);
            break;
        case Field::Kind::text:
            sqlite3_bind_text(stmt, index, field.bytes.data(), size, SQLITE_STATIC);
            break;
        case Field::Kind::blob:
            sqlite3_bind_blob(stmt, index, field.bytes.data(), size, SQLITE_STATIC);
            break;
    }
}

}  // namespace orvo::PageScan
