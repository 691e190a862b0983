#include "platform/Defaults.h"

#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <ctime>

#include <glib.h>

#include "platform/Paths.h"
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

// Why a write failed, as the user can act on it.
const char* why(int code) {
    switch (code & 0xFF) {
        case SQLITE_FULL:
            return "the disk is full";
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

}  // namespace

Defaults& Defaults::standard() {
    static SharedInstance<Defaults> instance(
        [] { return std::make_unique<Defaults>(Paths::configDir() / "defaults.sqlite3"); });
    return instance.get();
}

Defaults::Defaults(const std::filesystem::path& file) : file_(file) {
    std::error_code ec;
    std::filesystem::create_directories(file_.parent_path(), ec);
    const int code = open();
    if (isDamage(code)) {
        startAfresh();
        return;
    }
    if (code == SQLITE_OK)
        return;
    // Stored data that can't be written is still read: bookmarks and
    // settings show as they were, and nothing takes the file for a first run.
    const bool stored = std::filesystem::exists(file_, ec);
    if (stored && openForReading() == SQLITE_OK) {
        readOnly_ = true;
        std::fprintf(stderr, "orvo: %s can't be written: %s; it is read, and changes will not be kept.\n",
                     file_.c_str(), sqlite3_errstr(code));
        setTrouble("Orvo can't save changes because " + std::string(why(code)) +
                   ". Your bookmarks and settings show as they were last saved.");
    } else {
        std::fprintf(stderr, "orvo: could not open %s: %s; settings will not be kept.\n", file_.c_str(),
                     sqlite3_errstr(code));
        setTrouble(stored ? "Orvo can't read its saved bookmarks and settings because " +
                                std::string(why(code)) + ". Changes you make now won't be kept."
                          : "Orvo can't save bookmarks and settings because " + std::string(why(code)) +
                                ". Changes you make now won't be kept.");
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

void Defaults::setTrouble(std::optional<std::string> trouble) {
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
    if (code == SQLITE_OK) {
        sqlite3_busy_timeout(db_, 2000);
        code = step("PRAGMA journal_mode=WAL");
    }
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
    if (code != SQLITE_OK) {
        sqlite3_close(db_);
        db_ = nullptr;
    }
    return code;
}

void Defaults::startAfresh() {
    // The visit rows may still hold statements prepared on this connection;
    // it goes once they are finalized, which their next use does.
    sqlite3_close_v2(db_);
    db_ = nullptr;
    char stamp[32] = "";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local))
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string aside = file_.string() + ".damaged-" + stamp;
    std::error_code ec;
    std::filesystem::rename(file_, aside, ec);
    const bool moved = !ec;
    for (const char* journal : {"-wal", "-shm"}) {
        std::error_code ignored;
        std::filesystem::rename(file_.string() + journal, aside + journal, ignored);
    }
    if (moved && open() == SQLITE_OK)
        std::fprintf(stderr, "orvo: %s was damaged; it was moved to %s and a new one started.\n",
                     file_.c_str(), aside.c_str());
    else
        std::fprintf(stderr, "orvo: %s is damaged and could not be replaced; settings will not be kept.\n",
                     file_.c_str());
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
    const int code = write(key, v);
    if (isDamage(code)) {
        // Damaged while open: the value goes into a fresh database.
        startAfresh();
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
