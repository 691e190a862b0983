#include "platform/DatabaseCopy.h"

#include <sqlite3.h>

#include "platform/PrivateFolder.h"

namespace orvo {

namespace {

bool copyFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code error;
    // Only a plain file is copied: a pipe or a device in its place would
    // block the copy or never end.
    if (!std::filesystem::is_regular_file(from, error))
        return false;
    return std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error) &&
           !error;
}

// Opens the copy read-only and shuts everything a crafted file could use to
// run code of its own choosing or change what a query does.
sqlite3* openDefensively(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    const bool settled = sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr) == SQLITE_OK &&
                         sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr) == SQLITE_OK &&
                         sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr) == SQLITE_OK &&
                         sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr) == SQLITE_OK;
    if (!settled) {
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

}  // namespace

std::optional<std::string> DatabaseCopy::Row::text(int column) const {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    if (!bytes)
        return std::nullopt;
    return std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

std::int64_t DatabaseCopy::Row::integer(int column) const {
    return sqlite3_column_int64(statement_, column);
}

bool DatabaseCopy::query(const std::filesystem::path& database,
                         std::string_view sql,
                         const std::function<bool(const Row&)>& onRow) {
    const PrivateFolder folder(folderPrefix);
    if (!folder.made())
        return false;
    const auto copy = folder.path() / database.filename();
    if (!copyFile(database, copy))
        return false;
    // A database without companions is normal; each copy that fails is left out.
    for (const char* companion : {"-wal", "-shm"}) {
        auto from = database;
        from += companion;
        auto to = copy;
        to += companion;
        copyFile(from, to);
    }

    sqlite3* db = openDefensively(copy);
    if (!db)
        return false;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK ||
        !statement) {
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return false;
    }
    const Row row(statement);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        if (!onRow(row))
            break;
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return true;
}

}  // namespace orvo
