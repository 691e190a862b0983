#include "platform/Defaults.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <memory>

#include <glib.h>

#include "platform/PageScan.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"
#include "platform/SharedInstance.h"
#include "platform/VisitRows.h"

namespace orvo {
namespace {

// Type tags stored beside each value. SQLite's own column types can't tell a
// Bool from an integer, so the tag says which one was written.
enum class Tag : int { boolean = 1, integer = 2, real = 3, text = 4, data = 5 };

struct Statement {
    sqlite3_stmt* stmt = nullptr;
    Statement(sqlite3* db, const char* sql) {
        if (db && sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
            stmt = nullptr;
    }
    ~Statement() { sqlite3_finalize(stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    explicit operator bool() const { return stmt != nullptr; }
};

// A connection closed when it goes, also when a salvage ends in an exception.
struct Connection {
    sqlite3* db = nullptr;
    Connection() = default;
    ~Connection() { sqlite3_close(db); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
};

// Why a write failed, as the user can act on it. `error` is the operating
// system's own, when there was one: a full disk may fail a write as an I/O
// error of SQLite's (making room for its shared memory file, say).
const char* why(int code, int error = 0) {
    if (error == ENOSPC || error == EDQUOT)
        return "the disk is full";
    switch (code & 0xFF) {
        case SQLITE_FULL:
            return "the disk is full";
        case SQLITE_TOOBIG:
            return "it is too large to keep";
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return "another program is using its settings file";
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_CANTOPEN:
        case SQLITE_AUTH:
            return "its settings folder can't be written";
        default:
            return "its settings file can't be written";
    }
}

// Every connection to the file overwrites what a change frees (a row
// removed, a value replaced, pages let go), whatever SQLite was built with:
// what the user deleted is gone from the file, and a salvage that reads its
// pages can never bring it back.
const char* const secureDelete = "PRAGMA secure_delete=ON";

const char* const notPlainWhy = "its settings file isn't an ordinary file";

std::string plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The local time as it goes into the name of a file set aside.
std::string stamp() {
    char text[32] = "";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local))
        std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

constexpr std::size_t headerSize = 100;
// Far beyond any defaults file: only a bound on what a copy may take.
constexpr std::uintmax_t copyLimit = std::uintmax_t{1} << 40;

std::uint32_t bigEndian(const std::string& bytes, std::size_t at, int width) {
    std::uint32_t value = 0;
    for (int i = 0; i < width; ++i)
        value = value << 8 | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

void putBigEndian(std::string& bytes, std::size_t at, int width, std::uint32_t value) {
    for (int i = width - 1; i >= 0; --i, value >>= 8)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value & 0xFF);
}

// Whether the first bytes are a database header SQLite can start from.
bool soundHeader(const std::string& bytes) {
    if (bytes.size() < headerSize || bytes.compare(0, 16, std::string("SQLite format 3\0", 16)) != 0)
        return false;
    const std::uint32_t page = bigEndian(bytes, 16, 2);
    const bool pageSize = page == 1 || (page >= 512 && page <= 32768 && (page & (page - 1)) == 0);
    return pageSize && bytes[21] == 64 && bytes[22] == 32 && bytes[23] == 32;
}

// The page size under which the first page reads as the table of tables:
// a b-tree page whose cells all lie inside the page.
std::uint32_t guessPageSize(const std::string& bytes) {
    for (std::uint32_t page : {4096u, 1024u, 2048u, 8192u, 16384u, 32768u, 65536u, 512u}) {
        if (bytes.size() < headerSize + 8)
            break;
        const auto type = static_cast<std::uint8_t>(bytes[headerSize]);
        if (type != 0x0D && type != 0x05)
            break;
        const std::size_t pointers = headerSize + (type == 0x0D ? 8 : 12);
        const std::uint32_t cells = bigEndian(bytes, headerSize + 3, 2);
        bool inside = pointers + 2 * cells <= std::min<std::size_t>(page, bytes.size());
        for (std::uint32_t i = 0; inside && i < cells; ++i) {
            const std::uint32_t at = bigEndian(bytes, pointers + 2 * i, 2);
            inside = at >= pointers + 2 * cells && at < page;
        }
        // The next page, when there is one, starts as a page of its own.
        if (inside && bytes.size() > page) {
            const auto next = static_cast<std::uint8_t>(bytes[page]);
            inside = next == 0x00 || next == 0x02 || next == 0x05 || next == 0x0A || next == 0x0D;
        }
        if (inside)
            return page;
    }
    return 4096;
}

// A header as SQLite writes one for a database of this page size, whose
// size is taken from the file and whose list of free pages is empty (those
// pages hold nothing to recover). `wal` keeps the journal readable.
std::string freshHeader(std::uint32_t page, bool wal) {
    std::string header(headerSize, '\0');
    header.replace(0, 16, std::string("SQLite format 3\0", 16));
    putBigEndian(header, 16, 2, page == 65536 ? 1 : page);
    header[18] = header[19] = wal ? 2 : 1;
    header[21] = 64;
    header[22] = 32;
    header[23] = 32;
    // A change counter unlike the one the size is valid for: the size is
    // the file's own.
    putBigEndian(header, 24, 4, 1);
    putBigEndian(header, 40, 4, 1);
    putBigEndian(header, 44, 4, 4);
    putBigEndian(header, 56, 4, 1);
    putBigEndian(header, 96, 4, SQLITE_VERSION_NUMBER);
    return header;
}

// Overwrites the start of a file.
bool overwriteStart(const std::filesystem::path& file, const std::string& bytes) {
    std::FILE* out = std::fopen(file.c_str(), "r+b");
    if (!out)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && written;
}

// The largest file whose pages are read one by one in a salvage, all at once.
constexpr std::uintmax_t scanLimit = std::uintmax_t{1} << 30;
// What a row of the defaults file can be, read from its pages: no larger
// than a write makes one, with no more columns than a visit row's six.
constexpr PageScan::Limits scanLimits = {Defaults::recordLimit, 6};

constexpr const char* defaultsTable =
    "CREATE TABLE defaults (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value)";

// What a salvage recovered and where the damaged file is kept, in the fresh
// file until the user has been told. Without row ids, so its row is never
// taken for a value's when its pages are read.
constexpr const char* salvageRecordTable =
    "CREATE TABLE salvageRecord (keptAs TEXT PRIMARY KEY NOT NULL, savedItems INTEGER NOT NULL, "
    "visits INTEGER NOT NULL) WITHOUT ROWID";

// Whether a record read from a page is a row of the defaults table: a text
// key, a tag and a value of the tag's kind.
bool isDefaultsRow(const PageScan::Record& record) {
    using Kind = PageScan::Field::Kind;
    const auto& f = record.fields;
    if (!record.inTable || f.size() != 3 || f[0].kind != Kind::text || f[1].kind != Kind::integer ||
        !g_utf8_validate(f[0].bytes.data(), static_cast<gssize>(f[0].bytes.size()), nullptr))
        return false;
    switch (static_cast<Tag>(f[1].integer)) {
        case Tag::boolean:
        case Tag::integer:
            return f[2].kind == Kind::integer;
        case Tag::real:
            return f[2].kind == Kind::real || f[2].kind == Kind::integer;
        case Tag::text:
            return f[2].kind == Kind::text &&
                   g_utf8_validate(f[2].bytes.data(), static_cast<gssize>(f[2].bytes.size()), nullptr);
        case Tag::data:
            return f[2].kind == Kind::blob || f[2].kind == Kind::text;
    }
    return false;
}

void removeFiles(const std::filesystem::path& file) {
    std::error_code ignored;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        std::filesystem::remove(file.string() + suffix, ignored);
}

}  // namespace

Defaults& Defaults::standard() {
    static SharedInstance<Defaults> instance(
        [] { return std::make_unique<Defaults>(Paths::configDir() / "defaults.sqlite3"); });
    return instance.get();
}

Defaults::Defaults(const std::filesystem::path& file) : file_(file) {
    std::error_code ec;
    std::filesystem::create_directories(file_.parent_path(), ec);
    // SQLite would wait on a pipe for a writer that never comes, and read a
    // device as if it were a database: only plain files are opened.
    if (const auto odd = notAPlainFile()) {
        std::fprintf(stderr, "orvo: %s is not a plain file; settings will not be kept.\n", odd->c_str());
        setTrouble("Orvo can't read its saved bookmarks and settings because " + std::string(notPlainWhy) +
                   ". Changes you make now won't be kept.");
        failing_ = true;
        return;
    }
    const int code = open();
    if (isDamage(code)) {
        salvage();
        return;
    }
    if (code == SQLITE_OK)
        return;
    // Stored data that can't be written is still read: bookmarks and
    // settings show as they were, and nothing takes the file for a first run.
    const bool stored = std::filesystem::exists(file_, ec);
    if (stored && openForReading() == SQLITE_OK) {
        readOnly_ = true;
        std::fprintf(stderr, "orvo: %s can't be written: %s%s; it is read, and changes will not be kept.\n",
                     file_.c_str(), sqlite3_errstr(code), openErrno_ ? (std::string(" (") + g_strerror(openErrno_) + ")").c_str() : "");
        setTrouble("Orvo can't save changes because " + std::string(why(code, openErrno_)) +
                   ". Your bookmarks and settings show as they were last saved.");
    } else {
        std::fprintf(stderr, "orvo: could not open %s: %s; settings will not be kept.\n", file_.c_str(),
                     sqlite3_errstr(code));
        setTrouble(stored ? "Orvo can't read its saved bookmarks and settings because " +
                                std::string(why(code, openErrno_)) + ". Changes you make now won't be kept."
                          : "Orvo can't save bookmarks and settings because " +
                                std::string(why(code, openErrno_)) + ". Changes you make now won't be kept.");
    }
    // Said once: the writes that fail from here on add nothing to it.
    failing_ = true;
}

int Defaults::openForReading() {
    // A database in WAL mode is read through its shared-memory file, which a
    // folder that can't be written can't hold; read as unchanging, the file
    // needs nothing beside it. (A clean exit leaves every change in it.)
    const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI;
    char* uri = g_filename_to_uri(file_.c_str(), nullptr, nullptr);
    int code = SQLITE_CANTOPEN;
    for (const std::string& name :
         {file_.string(), uri ? std::string(uri) + "?immutable=1" : std::string()}) {
        if (name.empty())
            continue;
        // A plain path, not a URI, for the first try.
        code = sqlite3_open_v2(name.c_str(), &db_, name == file_.string() ? flags & ~SQLITE_OPEN_URI : flags,
                               nullptr);
        if (code == SQLITE_OK)
            step(secureDelete);
        if (code == SQLITE_OK) {
            Statement check(db_, "SELECT count(*) FROM defaults");
            code = !check                                   ? sqlite3_errcode(db_)
                   : sqlite3_step(check.stmt) == SQLITE_ROW ? SQLITE_OK
                                                            : sqlite3_errcode(db_);
        }
        if (code == SQLITE_OK)
            break;
        sqlite3_close(db_);
        db_ = nullptr;
    }
    g_free(uri);
    return code;
}

std::optional<std::filesystem::path> Defaults::notAPlainFile() const {
    // Looked at without opening it, which is what would wait. A folder in
    // the database's place is the file that is wrong too; one in place of
    // a journal fails SQLite's own opening at once, as a folder that can't
    // be written does.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::filesystem::path name = file_.string() + suffix;
        std::error_code ec;
        const auto type = std::filesystem::status(name, ec).type();
        if ((type == std::filesystem::file_type::directory && !*suffix) ||
            type == std::filesystem::file_type::fifo || type == std::filesystem::file_type::character ||
            type == std::filesystem::file_type::block || type == std::filesystem::file_type::socket ||
            type == std::filesystem::file_type::unknown)
            return name;
    }
    return std::nullopt;
}

bool Defaults::reopenForWriting() {
    if (isWritable())
        return true;
    if (notAPlainFile())
        return false;
    sqlite3* reading = db_;
    db_ = nullptr;
    if (open() != SQLITE_OK) {
        db_ = reading;
        return false;
    }
    // The visit rows prepare their statements again on the new connection;
    // the old one goes once they are finalized.
    sqlite3_close_v2(reading);
    readOnly_ = false;
    return true;
}

void Defaults::dismissTrouble() {
    // What a salvage found stays behind a write's trouble until it is read;
    // its record goes with it.
    if (salvageNotice_ && trouble_ == salvageNotice_) {
        salvageNotice_.reset();
        step("DROP TABLE IF EXISTS salvageRecord");
    }
    setTrouble(std::nullopt);
}

void Defaults::setTrouble(std::optional<std::string> trouble) {
    if (!trouble)
        trouble = salvageNotice_;
    if (trouble == trouble_)
        return;
    trouble_ = std::move(trouble);
    troubleChanged_.emit();
}

int Defaults::open() {
    // The connection is used from the main thread only (no background work
    // reads or writes defaults), so SQLite need not lock it around every
    // call: reading thousands of visit rows would otherwise take and leave
    // its mutex for each column of each row.
    int code = sqlite3_open_v2(file_.c_str(), &db_,
                               SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // Until the file is known to be sound, closing the connection leaves
    // its journal as it is, rather than folding it into the file: a damaged
    // file is kept aside as it was found.
    if (db_)
        sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    if (code == SQLITE_OK) {
        sqlite3_busy_timeout(db_, 2000);
        code = step(secureDelete);
    }
    if (code == SQLITE_OK)
        code = step("PRAGMA journal_mode=WAL");
    if (code == SQLITE_OK)
        code = step("PRAGMA synchronous=NORMAL");
    if (code == SQLITE_OK) {
        // A file overwritten or cut short fails a statement above or this
        // check, which reads the whole (small) file.
        Statement check(db_, "PRAGMA quick_check(1)");
        if (!check) {
            code = sqlite3_errcode(db_);
        } else if (const int result = sqlite3_step(check.stmt); result != SQLITE_ROW) {
            code = result;
        } else if (std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(check.stmt, 0))) !=
                   "ok") {
            code = SQLITE_CORRUPT;
        }
    }
    if (code == SQLITE_OK)
        code = step(
            "CREATE TABLE IF NOT EXISTS defaults (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, "
            "value)");
    openErrno_ = code == SQLITE_OK || !db_ ? 0 : sqlite3_system_errno(db_);
    if (code != SQLITE_OK) {
        sqlite3_close(db_);
        db_ = nullptr;
        return code;
    }
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    readSalvageRecord();
    return code;
}

const Defaults::Table Defaults::defaultsRows = {"defaults", "key, type, value", 3, "rowid", "rowid DESC"};

std::size_t Defaults::copyReadableRows(sqlite3* from, sqlite3* to, const Table& table) {
    std::string marks;
    for (int i = 1; i <= table.count; ++i)
        marks += (i > 1 ? ", ?" : "?") + std::to_string(i);
    Statement insert(to, ("INSERT OR IGNORE INTO " + std::string(table.name) + " (" + table.columns +
                          ") VALUES (" + marks + ")")
                             .c_str());
    if (!insert)
        return 0;
    std::size_t copied = 0;
    // A damaged page ends a sweep; the sweep from the other end reads the
    // rows behind it. Rows read twice are kept once.
    for (const char* order : {table.forward, table.backward}) {
        // Read from the table itself, never through an index that may be
        // the damaged part.
        Statement read(from, ("SELECT " + std::string(table.columns) + " FROM " + table.name +
                              " NOT INDEXED ORDER BY " + order)
                                 .c_str());
        if (!read)
            return copied;
        while (sqlite3_step(read.stmt) == SQLITE_ROW) {
            for (int i = 0; i < table.count; ++i)
                sqlite3_bind_value(insert.stmt, i + 1, sqlite3_column_value(read.stmt, i));
            if (sqlite3_step(insert.stmt) == SQLITE_DONE)
                copied += static_cast<std::size_t>(sqlite3_changes(to));
            sqlite3_reset(insert.stmt);
        }
    }
    return copied;
}

int Defaults::recover(const std::filesystem::path& damaged,
                      const std::filesystem::path& reading,
                      const std::filesystem::path& fresh,
                      Salvage& found) {
    int code = SQLITE_CANTOPEN;
    if (RegularFile::copy(damaged, reading, copyLimit) == RegularFile::Outcome::read) {
        const bool wal = RegularFile::copy(damaged.string() + "-wal", reading.string() + "-wal",
                                           copyLimit) == RegularFile::Outcome::read;
        // A header overwritten hides every page behind it: one written as
        // SQLite writes them makes them readable again.
        const auto head = RegularFile::head(reading, 2 * 65536 + 1);
        if (!soundHeader(head.bytes))
            overwriteStart(reading, freshHeader(guessPageSize(head.bytes), wal));
        Connection reader;
        Connection writer;
        sqlite3_open_v2(reading.c_str(), &reader.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        code = sqlite3_open_v2(fresh.c_str(), &writer.db,
                               SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        sqlite3* from = reader.db;
        sqlite3* to = writer.db;
        if (to)
            sqlite3_exec(to, secureDelete, nullptr, nullptr, nullptr);
        if (code == SQLITE_OK)
            code = sqlite3_exec(to, defaultsTable, nullptr, nullptr, nullptr);
        if (code == SQLITE_OK)
            code = sqlite3_exec(to, "BEGIN", nullptr, nullptr, nullptr);
        if (code == SQLITE_OK) {
            // Lets SQLite read a file shorter than its header says, up to
            // where it ends, where it would otherwise refuse it whole.
            sqlite3_exec(from, "PRAGMA writable_schema=ON", nullptr, nullptr, nullptr);
            found.values = copyReadableRows(from, to, defaultsRows);
            found.visits = VisitRows::salvage(from, to);
            // The journal's pages go into the copy, so that its pages read
            // as SQLite read them; then the rows SQLite couldn't reach (past
            // a damaged page on the way to them, or a damaged table of
            // tables) are read from the pages themselves.
            if (wal)
                sqlite3_wal_checkpoint_v2(from, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
            sqlite3_close(from);
            from = reader.db = nullptr;
            copyPageRows(reading, wal ? std::optional(damaged) : std::nullopt, to, found);
            code = writeSalvageRecord(to, found);
            if (code == SQLITE_OK)
                code = sqlite3_exec(to, "COMMIT", nullptr, nullptr, nullptr);
        }
        if (code != SQLITE_OK && to)
            code = sqlite3_extended_errcode(to);
    }
    return code;
}

int Defaults::startAfresh(const std::filesystem::path& fresh, const Salvage& found) {
    Connection to;
    int code = sqlite3_open_v2(fresh.c_str(), &to.db,
                               SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code == SQLITE_OK)
        code = sqlite3_exec(to.db, defaultsTable, nullptr, nullptr, nullptr);
    if (code == SQLITE_OK)
        code = writeSalvageRecord(to.db, found);
    if (code != SQLITE_OK && to.db)
        code = sqlite3_extended_errcode(to.db);
    return code;
}

void Defaults::salvage() {
    // The visit rows may still hold statements prepared on this connection;
    // it goes once they are finalized, which their next use does. Its
    // journal stays as it is, to be kept aside with the file.
    if (db_)
        sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_close_v2(db_);
    db_ = nullptr;
    readOnly_ = false;
    // The damaged file is read from a copy, so what is kept of it stays as
    // it was found; the rows go into a fresh file that only takes its place
    // once they are all in: a crash on the way leaves the damaged file where
    // it was, for the next start to salvage.
    const std::filesystem::path reading = file_.string() + ".reading";
    const std::filesystem::path fresh = file_.string() + ".salvaged";
    removeFiles(reading);
    removeFiles(fresh);
    // The name the damaged file will be kept under, which the fresh one
    // records with what was recovered.
    std::string aside = file_.string() + ".damaged-" + stamp();
    for (int n = 2; std::filesystem::exists(aside) && n < 100; ++n)
        aside = file_.string() + ".damaged-" + stamp() + "-" + std::to_string(n);
    Salvage found;
    found.keptAs = aside;
    int code = SQLITE_CANTOPEN;
    try {
        code = recover(file_, reading, fresh, found);
    } catch (const std::exception&) {
        // The reading failed in itself (the file asked for more memory than
        // there is, say): nothing of it is kept, as for a file that gives
        // nothing.
        code = SQLITE_NOMEM;
    }
    removeFiles(reading);
    // A file that can't be read is still set aside like any other damaged
    // one, so that the next start is a normal one: only a fresh file that
    // can't be made at all leaves it where it is.
    if (code != SQLITE_OK) {
        removeFiles(fresh);
        found.values = found.visits = 0;
        code = startAfresh(fresh, found);
    }

    // The damaged file stays beside the fresh one under a dated name, its
    // journal with it; the fresh one then takes its name in one step, with
    // the record of what was recovered in it: a stop at any point either
    // leaves the damaged file in place, to be salvaged again, or the fresh
    // one, which tells the user at its next start.
    const bool kept = code == SQLITE_OK && ::link(file_.c_str(), aside.c_str()) == 0;
    if (kept) {
        for (const char* journal : {"-wal", "-shm"}) {
            std::error_code ignored;
            std::filesystem::rename(file_.string() + journal, aside + journal, ignored);
        }
        std::error_code ec;
        std::filesystem::rename(fresh, file_, ec);
        if (ec)
            code = SQLITE_CANTOPEN;
    }
    removeFiles(fresh);
    if (!kept || code != SQLITE_OK || open() != SQLITE_OK) {
        std::fprintf(stderr, "orvo: %s is damaged and could not be repaired: %s; settings will not be kept.\n",
                     file_.c_str(), sqlite3_errstr(code));
        setTrouble("Orvo's saved bookmarks and settings are damaged, and Orvo can't repair them because " +
                   std::string(why(code)) + ". Changes you make now won't be kept.");
        failing_ = true;
        return;
    }
    std::fprintf(stderr,
                 "orvo: %s was damaged; %zu values and %zu visits were recovered into a new one, and the damaged "
                 "file was kept as %s.\n",
                 file_.c_str(), found.values, found.visits, aside.c_str());
    tellSalvage(std::move(found));
}

void Defaults::tellSalvage(Salvage found) {
    const std::string name = "\u201C" + found.keptAs.filename().string() + "\u201D";
    salvageNotice_ = found.recovered() > 0
                         ? "Orvo's saved data was damaged. It recovered what could still be read: " +
                               plural(found.values, "saved item", "saved items") + " and " +
                               plural(found.visits, "visit", "visits") +
                               " of your history. The damaged file is kept as " + name + "."
                         : "Orvo's saved data was damaged and nothing in it could be read, so Orvo started "
                           "afresh. The damaged file is kept as " +
                               name + ".";
    salvaged_ = std::move(found);
    setTrouble(salvageNotice_);
}

int Defaults::writeSalvageRecord(sqlite3* to, const Salvage& found) {
    int code = sqlite3_exec(to, salvageRecordTable, nullptr, nullptr, nullptr);
    Statement insert(to, "INSERT INTO salvageRecord (keptAs, savedItems, visits) VALUES (?1, ?2, ?3)");
    if (code != SQLITE_OK || !insert)
        return code != SQLITE_OK ? code : sqlite3_errcode(to);
    const std::string name = found.keptAs.filename().string();
    sqlite3_bind_text(insert.stmt, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert.stmt, 2, static_cast<sqlite3_int64>(found.values));
    sqlite3_bind_int64(insert.stmt, 3, static_cast<sqlite3_int64>(found.visits));
    code = sqlite3_step(insert.stmt);
    return code == SQLITE_DONE ? SQLITE_OK : code;
}

void Defaults::readSalvageRecord() {
    Statement read(db_, "SELECT keptAs, savedItems, visits FROM salvageRecord");
    if (!read || sqlite3_step(read.stmt) != SQLITE_ROW)
        return;
    Salvage found;
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(read.stmt, 0));
    found.keptAs = file_.parent_path() / (name ? name : "");
    found.values = static_cast<std::size_t>(std::max<sqlite3_int64>(sqlite3_column_int64(read.stmt, 1), 0));
    found.visits = static_cast<std::size_t>(std::max<sqlite3_int64>(sqlite3_column_int64(read.stmt, 2), 0));
    tellSalvage(std::move(found));
}

void Defaults::copyPageRows(const std::filesystem::path& newest,
                            const std::optional<std::filesystem::path>& older,
                            sqlite3* to,
                            Salvage& found) {
    // The rows go through a database of their own, which keeps the first
    // found of each key, and from there into the fresh file as SQLite's
    // own reads went: rows SQLite read stay as it read them.
    Connection staged;
    const int opened =
        sqlite3_open_v2(":memory:", &staged.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (opened != SQLITE_OK || sqlite3_exec(staged.db, defaultsTable, nullptr, nullptr, nullptr) != SQLITE_OK)
        return;
    try {
        PageScan::Pages pages;
        {
            // The image goes as soon as its pages are read: the records
            // hold their own bytes.
            const auto image = RegularFile::read(newest, scanLimit);
            if (image.outcome != RegularFile::Outcome::read)
                return;
            pages = PageScan::read(image.bytes, scanLimits);
        }
        // A page the journal left damaged is read as the file held it
        // before: the rows on it then are what there is of them. Rows found
        // elsewhere stay as they are newer.
        if (older && !pages.damaged.empty()) {
            const auto before = RegularFile::read(*older, scanLimit);
            if (before.outcome == RegularFile::Outcome::read) {
                auto earlier = PageScan::read(before.bytes, scanLimits, &pages.damaged);
                std::move(earlier.records.begin(), earlier.records.end(), std::back_inserter(pages.records));
            }
        }
        Statement insert(staged.db, "INSERT OR IGNORE INTO defaults (key, type, value) VALUES (?1, ?2, ?3)");
        for (const auto& record : pages.records)
            if (insert && isDefaultsRow(record)) {
                const auto& f = record.fields;
                sqlite3_bind_text(insert.stmt, 1, f[0].bytes.data(), static_cast<int>(f[0].bytes.size()),
                                  SQLITE_STATIC);
                sqlite3_bind_int64(insert.stmt, 2, f[1].integer);
                PageScan::bind(insert.stmt, 3, f[2]);
                sqlite3_step(insert.stmt);
                sqlite3_reset(insert.stmt);
            }
        VisitRows::stage(staged.db, pages.records);
    } catch (const std::exception&) {
        // Pages that can't be read within the memory there is give nothing;
        // what SQLite read of the file stays.
        return;
    }
    found.values += copyReadableRows(staged.db, to, defaultsRows);
    found.visits += VisitRows::salvage(staged.db, to);
}

bool Defaults::isDamage(int code) {
    const int primary = code & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

void Defaults::reportFailedWrite(std::string_view key, int code) {
    if (failing_)
        return;
    failing_ = true;
    setTrouble("Orvo couldn't save your last change because " + std::string(why(code)) +
               ". What Orvo shows is what was saved.");
    std::fprintf(stderr, "orvo: could not store \"%.*s\" in %s: %s\n", static_cast<int>(key.size()),
                 key.data(), file_.c_str(), sqlite3_errstr(code));
}

void Defaults::succeeded() {
    failing_ = false;
    setTrouble(std::nullopt);
}

Defaults::~Defaults() {
    visitRows_.reset();
    sqlite3_close(db_);
}

VisitRows& Defaults::visitRows() {
    if (!visitRows_)
        visitRows_ = std::make_unique<VisitRows>(*this);
    return *visitRows_;
}

int Defaults::step(const char* sql) {
    return db_ ? sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) : SQLITE_CANTOPEN;
}

std::optional<Defaults::Value> Defaults::value(std::string_view key) const {
    Statement s(db_, "SELECT type, value FROM defaults WHERE key = ?1");
    if (!s)
        return std::nullopt;
    sqlite3_bind_text(s.stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(s.stmt) != SQLITE_ROW)
        return std::nullopt;
    const auto tag = static_cast<Tag>(sqlite3_column_int(s.stmt, 0));
    const int type = sqlite3_column_type(s.stmt, 1);
    switch (tag) {
        case Tag::boolean:
            if (type != SQLITE_INTEGER)
                return std::nullopt;
            return Value{sqlite3_column_int64(s.stmt, 1) != 0};
        case Tag::integer:
            if (type != SQLITE_INTEGER)
                return std::nullopt;
            return Value{static_cast<std::int64_t>(sqlite3_column_int64(s.stmt, 1))};
        case Tag::real:
            if (type != SQLITE_FLOAT && type != SQLITE_INTEGER)
                return std::nullopt;
            return Value{sqlite3_column_double(s.stmt, 1)};
        case Tag::text: {
            if (type != SQLITE_TEXT)
                return std::nullopt;
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s.stmt, 1));
            return Value{std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(s.stmt, 1)))};
        }
        case Tag::data: {
            if (type != SQLITE_BLOB && type != SQLITE_TEXT)
                return std::nullopt;
            const auto* blob = static_cast<const std::uint8_t*>(sqlite3_column_blob(s.stmt, 1));
            const auto size = static_cast<std::size_t>(sqlite3_column_bytes(s.stmt, 1));
            return Value{Bytes(blob, blob + size)};
        }
    }
    return std::nullopt;
}

std::optional<bool> Defaults::boolValue(std::string_view key) const {
    auto v = value(key);
    if (!v)
        return std::nullopt;
    if (auto* b = std::get_if<bool>(&*v))
        return *b;
    if (auto* i = std::get_if<std::int64_t>(&*v))
        return *i != 0;
    if (auto* d = std::get_if<double>(&*v))
        return *d != 0.0;
    return std::nullopt;
}

std::optional<std::int64_t> Defaults::integerValue(std::string_view key) const {
    auto v = value(key);
    if (!v)
        return std::nullopt;
    if (auto* i = std::get_if<std::int64_t>(&*v))
        return *i;
    if (auto* b = std::get_if<bool>(&*v))
        return *b ? 1 : 0;
    // A number the integer cannot hold reads as absent.
    if (auto* d = std::get_if<double>(&*v); d && *d > -0x1p63 && *d < 0x1p63)
        return static_cast<std::int64_t>(*d);
    return std::nullopt;
}

std::optional<double> Defaults::doubleValue(std::string_view key) const {
    auto v = value(key);
    if (!v)
        return std::nullopt;
    if (auto* d = std::get_if<double>(&*v))
        return *d;
    if (auto* i = std::get_if<std::int64_t>(&*v))
        return static_cast<double>(*i);
    return std::nullopt;
}

std::optional<std::string> Defaults::stringValue(std::string_view key) const {
    auto v = value(key);
    if (auto* s = v ? std::get_if<std::string>(&*v) : nullptr)
        return *s;
    return std::nullopt;
}

std::optional<Bytes> Defaults::dataValue(std::string_view key) const {
    auto v = value(key);
    if (auto* d = v ? std::get_if<Bytes>(&*v) : nullptr)
        return *d;
    return std::nullopt;
}

bool Defaults::set(std::string_view key, const Value& v) {
    reopenForWriting();
    const int code = write(key, v);
    if (isDamage(code)) {
        // Damaged while open: the value goes into the salvaged database.
        salvage();
        if (write(key, v) == SQLITE_DONE) {
            succeeded();
            changed_.emit(std::string(key));
            return true;
        }
    }
    if (code != SQLITE_DONE) {
        reportFailedWrite(key, code == SQLITE_OK ? SQLITE_CANTOPEN : code);
        return false;
    }
    succeeded();
    changed_.emit(std::string(key));
    return true;
}

int Defaults::write(std::string_view key, const Value& v) {
    return writeOn(db_, key, v);
}

int Defaults::writeOn(sqlite3* db, std::string_view key, const Value& v) {
    const std::size_t size = std::visit(
        [](const auto& x) -> std::size_t {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, Bytes>)
                return x.size();
            else
                return sizeof x;
        },
        v);
    if (key.size() > valueLimit || size > valueLimit - key.size())
        return SQLITE_TOOBIG;
    Statement s(db,
                "INSERT INTO defaults (key, type, value) VALUES (?1, ?2, ?3) "
                "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value");
    if (!s)
        return db ? sqlite3_errcode(db) : SQLITE_CANTOPEN;
    sqlite3_bind_text(s.stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, bool>) {
                sqlite3_bind_int(s.stmt, 2, static_cast<int>(Tag::boolean));
                sqlite3_bind_int64(s.stmt, 3, x ? 1 : 0);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                sqlite3_bind_int(s.stmt, 2, static_cast<int>(Tag::integer));
                sqlite3_bind_int64(s.stmt, 3, x);
            } else if constexpr (std::is_same_v<T, double>) {
                sqlite3_bind_int(s.stmt, 2, static_cast<int>(Tag::real));
                sqlite3_bind_double(s.stmt, 3, x);
            } else if constexpr (std::is_same_v<T, std::string>) {
                sqlite3_bind_int(s.stmt, 2, static_cast<int>(Tag::text));
                sqlite3_bind_text(s.stmt, 3, x.data(), static_cast<int>(x.size()), SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_int(s.stmt, 2, static_cast<int>(Tag::data));
                sqlite3_bind_blob(s.stmt, 3, x.data(), static_cast<int>(x.size()), SQLITE_TRANSIENT);
            }
        },
        v);
    // A single statement outside BEGIN is its own transaction: it commits
    // whole or not at all.
    return sqlite3_step(s.stmt);
}

void Defaults::setInBackground(std::string key, Value value, std::function<void(bool)> done) {
    std::erase_if(writes_, [](const BackgroundJob& job) { return !job.isRunning(); });
    if (!isWritable()) {
        done(set(key, value));
        return;
    }
    auto shared = std::make_shared<const Value>(std::move(value));
    writes_.push_back(BackgroundJob::run<int>(
        [file = file_, key, shared](const Cancellable&) {
            sqlite3* db = nullptr;
            int code = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
            if (code == SQLITE_OK) {
                // Writes of the main loop are short; this one waits for them.
                sqlite3_busy_timeout(db, 10000);
                sqlite3_exec(db, secureDelete, nullptr, nullptr, nullptr);
                sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
                code = writeOn(db, key, *shared);
            }
            sqlite3_close(db);
            return code;
        },
        [this, key, shared, done = std::move(done)](int code) {
            if (code != SQLITE_DONE) {
                // A damaged file, or one the worker couldn't open: the
                // write is made here, as any other, and fails as any other.
                done(set(key, *shared));
                return;
            }
            succeeded();
            changed_.emit(key);
            done(true);
        }));
}

bool Defaults::remove(std::string_view key) {
    reopenForWriting();
    Statement s(db_, "DELETE FROM defaults WHERE key = ?1");
    if (!s) {
        reportFailedWrite(key, db_ ? sqlite3_errcode(db_) : SQLITE_CANTOPEN);
        return false;
    }
    sqlite3_bind_text(s.stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    if (const int code = sqlite3_step(s.stmt); code != SQLITE_DONE) {
        reportFailedWrite(key, code);
        return false;
    }
    succeeded();
    if (sqlite3_changes(db_) > 0)
        changed_.emit(std::string(key));
    return true;
}

sigc::connection Defaults::onChange(const std::string& key, std::function<void()> slot) {
    return changed_.connect([key, slot = std::move(slot)](const std::string& changed) {
        if (changed == key)
            slot();
    });
}

}  // namespace orvo
