#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3_stmt;

namespace orvo {

// Reads the records of a SQLite database file from its pages alone, without
// its table of tables: each b-tree page is decoded where it lies, and every
// record of a page that decodes whole is handed out as its fields. It is for
// a damaged file whose way into a table (its first page, an inner page of
// the table) is gone while the pages holding the rows are whole.
//
// The bytes are the file's, and may be anything: every offset is checked
// against its page and the file, every count against what its page can
// hold. Each cell of a page is read once, however many pointers name it or
// point into it, and each overflow page goes into one record at most, so a
// chain that loops or runs into another record's ends as damage there: no
// byte of the file is handed out more than twice (once in a cell, once as
// an overflow page), and a record is never larger than the limit its
// caller gives.
namespace PageScan {

struct Field {
    enum class Kind { null, integer, real, text, blob };
    Kind kind = Kind::null;
    std::int64_t integer = 0;
    double real = 0;
    // A text's or blob's bytes.
    std::string bytes;
};

struct Record {
    // On a table's pages (a row with a row id), else on an index's (where a
    // table without row ids keeps its rows).
    bool inTable = false;
    std::uint32_t page = 0;
    std::vector<Field> fields;
};

// What the caller's rows can be: a record that is larger, or has more
// fields, is none of them, and its page reads as damaged.
struct Limits {
    std::size_t recordBytes = 0;
    std::size_t fields = 0;
};

struct Pages {
    std::vector<Record> records;
    // Pages that are neither a b-tree page decoding whole, nor free, nor
    // part of a record read from another page: what to look for elsewhere.
    std::vector<std::uint32_t> damaged;
};

// The records of `image`, a whole database file, page by page in order. The
// page size is the one its header gives; a file without a sound header
// gives nothing. With `only`, just those pages are read (their records'
// overflow pages wherever they are). Pages on the file's list of free pages
// are passed over: what they hold was deleted.
Pages read(std::string_view image, Limits limits, const std::vector<std::uint32_t>* only = nullptr);

// Binds a field to a statement's parameter `index` as the record held it;
// the field must outlive the statement's next step.
void bind(sqlite3_stmt* stmt, int index, const Field& field);

}  // namespace PageScan
}  // namespace orvo
