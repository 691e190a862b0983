#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3_stmt;

namespace orvo {

// Reads another program's SQLite database without ever opening its file:
// the database and its "-wal" and "-shm" companions are copied into a
// private folder, the copy is opened read-only with SQLite's defensive
// settings (no schema-defined functions trusted, no triggers or views run,
// no writes to the schema), queried, and removed with its folder whatever
// happens. Rows written only to the write-ahead log are read too.
class DatabaseCopy {
  public:
    // One row of a result, valid only inside the row callback.
    class Row {
      public:
        explicit Row(sqlite3_stmt* statement) : statement_(statement) {}
        // The column as text of its full stored length (NUL bytes
        // included); none when it is NULL.
        std::optional<std::string> text(int column) const;
        std::int64_t integer(int column) const;

      private:
        sqlite3_stmt* statement_;
    };

    // The prefix of the private folders, in the temporary directory. The
    // rest of a folder's name tells the process that made it: its id and
    // its start, as the kernel counts it, then the random part.
    static constexpr const char* folderPrefix = "OrvoImport-";
    // The largest database (and companion) that is copied: far beyond any
    // browser's history, and a bound on what one copy can take of the disk.
    static constexpr std::uintmax_t sizeLimit = std::uintmax_t{4} << 30;

    // Runs `sql` on a copy of `database` and hands each row to `onRow` until
    // it returns false or the rows end. False when nothing could be queried
    // (no folder, no copy, the copy does not open or the statement does not
    // prepare) and when an error ended the rows early; the rows handed over
    // before the error stand.
    static bool query(const std::filesystem::path& database,
                      std::string_view sql,
                      const std::function<bool(const Row&)>& onRow);

    // The name of a folder of this process, before its random part.
    static std::string folderStem();

    // Removes the private folders in the temporary directory that a process
    // which no longer runs left behind (one killed during an import): its
    // name names a process that is gone and no process holds its lock.
    // Folders of running processes, and anything not named and owned as
    // ours, stay. Returns how
    // many were removed. Slow on large copies: run it on a worker.
    static int removeLeftovers();
};

}  // namespace orvo
