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

    // The prefix of the private folders, in the temporary directory.
    static constexpr const char* folderPrefix = "OrvoImport-";

    // Runs `sql` on a copy of `database` and hands each row to `onRow` until
    // it returns false or the rows end; an error while stepping keeps the
    // rows handed over before it. False when nothing could be queried (no
    // folder, no copy, the copy does not open or the statement does not
    // prepare).
    static bool query(const std::filesystem::path& database,
                      std::string_view sql,
                      const std::function<bool(const Row&)>& onRow);
};

}  // namespace orvo
