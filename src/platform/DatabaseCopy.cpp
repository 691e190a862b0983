#include "platform/DatabaseCopy.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <fstream>
#include <limits>
#include <sstream>

#include <glib.h>

#include "platform/PrivateFolder.h"
#include "platform/RegularFile.h"

namespace orvo {

namespace {

namespace fs = std::filesystem;

// Only a plain file of bounded size is copied: a pipe or a device in its
// place would block the copy or never end.
bool copyFile(const fs::path& from, const fs::path& to) {
    return RegularFile::copy(from, to, DatabaseCopy::sizeLimit) == RegularFile::Outcome::read;
}

// When the process started, in clock ticks after the system's boot, as
// field 22 of its /proc stat line gives it; none when it is not running.
// With the process id it names one process for good: an id used again
// comes with a later start.
std::optional<std::uint64_t> startTicks(const std::string& pid) {
    std::ifstream file("/proc/" + pid + "/stat");
    std::string line;
    if (!std::getline(file, line))
        return std::nullopt;
    // The command name, in parentheses, may hold spaces and parentheses of
    // its own; the fields after the last ")" are plain numbers and letters.
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream rest(line.substr(close + 1));
    std::string field;
    // The rest starts at field 3 (the state); the start is field 22.
    for (int number = 3; number <= 22; ++number)
        if (!(rest >> field))
            return std::nullopt;
    std::uint64_t ticks = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), ticks);
    if (error != std::errc() || end != field.data() + field.size())
        return std::nullopt;
    return ticks;
}

// The moment of the system's boot, from the "btime" line of /proc/stat.
std::optional<std::chrono::system_clock::time_point> bootTime() {
    std::ifstream file("/proc/stat");
    std::string key;
    long long seconds = 0;
    while (file >> key) {
        if (key == "btime" && file >> seconds)
            return std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
        file.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return std::nullopt;
}

bool allDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Whether a folder named "<prefix><rest>" may go: one named with its
// process only when that process no longer runs, one of the earlier form
// without a process ("<prefix>XXXXXX") only when it was made before the
// system's boot, since no process running now can have made it.
bool ownerGone(std::string_view rest, std::chrono::system_clock::time_point modified) {
    const auto firstDash = rest.find('-');
    if (firstDash == std::string_view::npos) {
        const auto boot = bootTime();
        return rest.size() == 6 && boot && modified < *boot;
    }
    const auto secondDash = rest.find('-', firstDash + 1);
    if (secondDash == std::string_view::npos)
        return false;
    const std::string pid(rest.substr(0, firstDash));
    const std::string_view ticks = rest.substr(firstDash + 1, secondDash - firstDash - 1);
    if (!allDigits(pid) || !allDigits(ticks) || rest.size() - secondDash - 1 != 6)
        return false;
    // The id and the start in clock ticks name one process for good; a
    // start the kernel did not tell ("0") leaves the id alone to go by.
    const auto running = startTicks(pid);
    return !running || (ticks != "0" && std::to_string(*running) != ticks);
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
    const PrivateFolder folder(folderStem());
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
    int stepped = SQLITE_ROW;
    while ((stepped = sqlite3_step(statement)) == SQLITE_ROW) {
        if (!onRow(row))
            break;
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return stepped == SQLITE_ROW || stepped == SQLITE_DONE;
}

std::string DatabaseCopy::folderStem() {
    static const std::string stem = [] {
        const std::string pid = std::to_string(::getpid());
        const auto ticks = startTicks(pid);
        return std::string(folderPrefix) + pid + "-" + (ticks ? std::to_string(*ticks) : "0") + "-";
    }();
    return stem;
}

int DatabaseCopy::removeLeftovers() {
    const fs::path temporary = g_get_tmp_dir();
    const std::string_view prefix = folderPrefix;
    int removed = 0;
    std::error_code error;
    for (fs::directory_iterator entry(temporary, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (!name.starts_with(prefix))
            continue;
        // Only a real folder of this account: never a link, nor another
        // user's folder in a shared temporary directory.
        struct stat info {};
        if (::lstat(entry->path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
            continue;
        // Whether the process that made it is gone is told by the name alone:
        // a folder's time, in whole seconds, can't tell a process killed a
        // moment ago from this one.
        const auto modified =
            std::chrono::system_clock::time_point(std::chrono::seconds(info.st_mtim.tv_sec));
        if (!ownerGone(std::string_view(name).substr(prefix.size()), modified) ||
            PrivateFolder::inUse(entry->path()))
            continue;
        std::error_code ignored;
        if (fs::remove_all(entry->path(), ignored) > 0 && !ignored)
            ++removed;
    }
    return removed;
}

}  // namespace orvo
