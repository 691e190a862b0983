/*
 * Stores visits, each with a date, address and title, by owner in an SQLite table on the
 * connection a Defaults object holds. Reads pass through prepare(), which makes the tables and
 * moves earlier rows once per connection; writes pass through prepareToWrite(). A Use binds and
 * runs one of the fixed statements, a Transaction groups the steps of an addition, and finish()
 * reports a failure or emits the change. Background additions work on a connection of their own
 * and hand back just a result.
 */
#include "platform/VisitRows.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>

#include <glib.h>
#include <sqlite3.h>

#include "platform/Defaults.h"
#include "platform/PageScan.h"

namespace orvo {
namespace {

// Rows are kept in the order they are read in, by owner and date, so that
// restoring a window reads one run of the table. The number index finds the
// rows added since a given one; the counts, kept by triggers in the same
// transaction as every change, spare counting the rows at each insert and
// keep the last number given, so that a number is never given twice.
constexpr const char* schema[] = {
    "CREATE TABLE IF NOT EXISTS visitRows (owner TEXT NOT NULL, date INTEGER NOT NULL, number INTEGER NOT NULL, "
    "id BLOB NOT NULL, url TEXT NOT NULL, title TEXT NOT NULL, PRIMARY KEY (owner, date, number)) WITHOUT ROWID",
    "CREATE INDEX IF NOT EXISTS visitRowsByNumber ON visitRows (owner, number)",
    "CREATE TABLE IF NOT EXISTS visitCounts (owner TEXT PRIMARY KEY NOT NULL, rows INTEGER NOT NULL, "
    "last INTEGER NOT NULL) WITHOUT ROWID",
    "CREATE TRIGGER IF NOT EXISTS visitRowsAdded AFTER INSERT ON visitRows BEGIN "
    "INSERT INTO visitCounts (owner, rows, last) VALUES (new.owner, 1, new.number) "
    "ON CONFLICT (owner) DO UPDATE SET rows = rows + 1, last = max(last, excluded.last); END",
    "CREATE TRIGGER IF NOT EXISTS visitRowsRemoved AFTER DELETE ON visitRows BEGIN "
    "UPDATE visitCounts SET rows = rows - 1 WHERE owner = old.owner; END",
};

// By VisitRows::Query.
constexpr const char* queries[] = {
    "SELECT number, id, url, title, date FROM visitRows WHERE owner = ?1 AND date >= ?2 ORDER BY date, number",
    "SELECT number, id, url, title, date FROM visitRows INDEXED BY visitRowsByNumber "
    "WHERE owner = ?1 AND number > ?3 AND date >= ?2 ORDER BY date, number",
    "SELECT rows FROM visitCounts WHERE owner = ?1",
    "SELECT last FROM visitCounts WHERE owner = ?1",
    "INSERT INTO visitRows (owner, date, number, id, url, title) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
    "DELETE FROM visitRows WHERE owner = ?1 AND date < ?2",
    "DELETE FROM visitRows WHERE owner = ?1 AND (date, number) IN "
    "(SELECT date, number FROM visitRows WHERE owner = ?1 ORDER BY date, number LIMIT ?2)",
    "DELETE FROM visitRows WHERE owner = ?1 AND id = ?2",
    "DELETE FROM visitRows WHERE owner = ?1 AND date >= ?2",
    "UPDATE visitRows SET title = ?3 WHERE owner = ?1 AND id = ?2",
};
// This checks how many statements there are, not their order: each must stand at the position of
// its Query value, because Use indexes the array by that value.
static_assert(std::size(queries) == static_cast<std::size_t>(VisitRows::Query::size));

// A missing connection gives the code of one that could not be opened, so callers can test the
// result without testing the handle first.
int exec(sqlite3* db, const char* sql) {
    return db ? sqlite3_exec(db, sql, nullptr, nullptr, nullptr) : SQLITE_CANTOPEN;
}

// A transaction that rolls back unless committed.
class Transaction {
  public:
    // BEGIN IMMEDIATE takes the write lock at once, so a last number or count read inside the
    // transaction can't be changed by another connection before the insert that relies on it. If a
    // transaction is already open on the connection, BEGIN fails and the destructor leaves the
    // outer one alone.
    explicit Transaction(sqlite3* db) : db_(db), code_(exec(db, "BEGIN IMMEDIATE")) {}
    ~Transaction() {
        if (code_ == SQLITE_OK && !done_)
            exec(db_, "ROLLBACK");
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    int began() const { return code_; }
    int commit() {
        // Set before the outcome is known, because a failed COMMIT is rolled back right here and
        // the destructor must not do it again. SQLite can leave the transaction open when COMMIT
        // finds the file busy, and the next BEGIN would then fail.
        done_ = true;
        const int code = exec(db_, "COMMIT");
        if (code != SQLITE_OK)
            exec(db_, "ROLLBACK");
        return code;
    }

  private:
    sqlite3* db_;
    int code_;
    bool done_ = false;
};

// A statement of a connection that is not the defaults' own, finalized
// when it goes.
struct OwnStatement {
    // A statement that fails to prepare leaves stmt null, which has to be tested before use.
    // Finalizing null does nothing.
    OwnStatement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmt);
            stmt = nullptr;
        }
    }
    ~OwnStatement() { sqlite3_finalize(stmt); }
    OwnStatement(const OwnStatement&) = delete;
    OwnStatement& operator=(const OwnStatement&) = delete;
    sqlite3_stmt* stmt = nullptr;
};

// The view points into SQLite's own memory and holds until the statement is stepped, reset or
// finalized, or the column is converted. The length is asked for after the text, so it counts the
// bytes of the UTF-8 form. A NULL column gives an empty view.
std::string_view textOf(sqlite3_stmt* stmt, int index) {
    const auto* chars = reinterpret_cast<const char*>(sqlite3_column_text(stmt, index));
    return chars ? std::string_view(chars, static_cast<std::size_t>(sqlite3_column_bytes(stmt, index)))
                 : std::string_view();
}

// Steps a read statement to its end, handing each well-formed row to take.
// Each column is read once, in order: a later read may move an earlier
// column's text. Rows whose id isn't 16 bytes are skipped.
void readRows(sqlite3_stmt* stmt, const std::function<void(const VisitRows::RowView&)>& take) {
    std::array<std::uint8_t, 16> bytes;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        const std::int64_t number = sqlite3_column_int64(stmt, 0);
        // The type is tested before the blob is read, because SQLite would hand over a text value
        // as bytes too. Ids that moveEarlierRows() left as text are passed over here.
        if (sqlite3_column_type(stmt, 1) != SQLITE_BLOB || sqlite3_column_bytes(stmt, 1) != 16)
            continue;
        std::memcpy(bytes.data(), sqlite3_column_blob(stmt, 1), bytes.size());
        const Uuid id(bytes);
        const auto url = textOf(stmt, 2);
        const auto title = textOf(stmt, 3);
        // The url and title are views of this step's columns, so take must copy what it wants to
        // keep, as rows() does.
        take({number, id, url, title, sqlite3_column_int64(stmt, 4)});
    }
}

}  // namespace

// One run of a statement: the connection's prepared one, reset afterwards,
// or a fresh one while that is still in use by a run further up the stack.
class VisitRows::Use {
  public:
    // The shared statement is prepared at its first use and kept for later runs. busy_ is set only
    // if that worked, so a failed prepare is tried again next time. The same query started while
    // the first run is live, such as a read from inside a forEach() callback, gets a private
    // statement, since stepping the shared one would disturb the outer read.
    Use(const VisitRows& rows, Query query) : rows_(rows), index_(static_cast<int>(query)) {
        sqlite3* db = rows.defaults_.db_;
        if (!db)
            return;
        const char* sql = queries[index_];
        if (!rows_.busy_[index_]) {
            if (!rows_.statements_[index_] &&
                sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &rows_.statements_[index_], nullptr) !=
                    SQLITE_OK)
                rows_.statements_[index_] = nullptr;
            stmt = rows_.statements_[index_];
            shared_ = stmt != nullptr;
            rows_.busy_[index_] = shared_;
        } else if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
            stmt = nullptr;
        }
    }
    // A private statement is simply finalized. The shared one is reset so that it holds no read
    // open on the file, and its bindings are cleared because they point to the caller's memory.
    // busy_ is cleared last, once the statement is ready for another run.
    ~Use() {
        if (!shared_) {
            sqlite3_finalize(stmt);
            return;
        }
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        rows_.busy_[index_] = false;
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    explicit operator bool() const { return stmt != nullptr; }

    // SQLITE_STATIC makes SQLite keep the pointer instead of copying the text, so the value must
    // stay in place and unchanged until the statement has run. id() binds in the same way.
    void text(int index, std::string_view value) {
        sqlite3_bind_text(stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
    }
    void integer(int index, std::int64_t value) { sqlite3_bind_int64(stmt, index, value); }
    void id(int index, const Uuid& value) {
        sqlite3_bind_blob(stmt, index, value.bytes().data(), static_cast<int>(value.bytes().size()), SQLITE_STATIC);
    }
    // Runs a statement that returns no rows; SQLite's result code.
    int run() {
        // Binding to a null statement just returns an error, so callers may bind without testing
        // and the failure comes out here.
        if (!stmt)
            return SQLITE_ERROR;
        const int code = sqlite3_step(stmt);
        return code == SQLITE_DONE ? SQLITE_OK : code;
    }
    // The first column of the one row the statement gives, or `otherwise`.
    std::int64_t single(std::int64_t otherwise) {
        // Steps once and leaves the statement on its row; the destructor's reset ends the read.
        return stmt && sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : otherwise;
    }

    sqlite3_stmt* stmt = nullptr;

  private:
    const VisitRows& rows_;
    int index_;
    bool shared_ = false;
};

// No table is made here; that waits for the first read or write. The Defaults object is held by
// reference and has to outlive this one.
VisitRows::VisitRows(Defaults& defaults) : defaults_(defaults) {}

// The tables and triggers must stand in `to` before the copy, since only visitRows is copied. If
// they can't be made, nothing is copied and the result is 0.
std::size_t VisitRows::salvage(sqlite3* from, sqlite3* to) {
    for (const char* sql : schema)
        if (exec(to, sql) != SQLITE_OK)
            return 0;
    // The counts follow from the rows, by the triggers, as each goes in.
    return Defaults::copyReadableRows(from, to,
                                      {"visitRows", "owner, date, number, id, url, title", 6,
                                       "owner, date, number", "owner DESC, date DESC, number DESC"});
}

void VisitRows::stage(sqlite3* into, const std::vector<PageScan::Record>& records) {
    for (const char* sql : schema)
        if (exec(into, sql) != SQLITE_OK)
            return;
    // OR IGNORE keeps the first of two records with the same owner, date and number, so a row
    // found twice is stored once.
    OwnStatement insert(into,
                        "INSERT OR IGNORE INTO visitRows (owner, date, number, id, url, title) "
                        "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    if (!insert.stmt)
        return;
    using Kind = PageScan::Field::Kind;
    // With a length given, GLib also refuses text that holds a zero byte.
    const auto text = [](const PageScan::Field& f) {
        return f.kind == Kind::text && g_utf8_validate(f.bytes.data(), static_cast<gssize>(f.bytes.size()), nullptr);
    };
    for (const auto& record : records) {
        // A row lies in the table's own pages, which hold its key first and
        // then the other columns: owner, date, number, id, url, title. An
        // id is 16 bytes, or the text an earlier version kept.
        const auto& f = record.fields;
        if (record.inTable || f.size() != 6 || !text(f[0]) || f[1].kind != Kind::integer ||
            f[2].kind != Kind::integer || !((f[3].kind == Kind::blob && f[3].bytes.size() == 16) || text(f[3])) ||
            !text(f[4]) || !text(f[5]))
            continue;
        // All six parameters are bound anew for each record. The result of the step is not looked
        // at, so one refused record doesn't stop the rest.
        for (int i = 0; i < 6; ++i)
            PageScan::bind(insert.stmt, i + 1, f[static_cast<std::size_t>(i)]);
        sqlite3_step(insert.stmt);
        sqlite3_reset(insert.stmt);
    }
}

VisitRows::~VisitRows() {
    finalize();
}

// Nulling each entry lets this run again without harm, and makes the next Use prepare its
// statement on the connection then open.
void VisitRows::finalize() const {
    for (auto*& stmt : statements_) {
        sqlite3_finalize(stmt);
        stmt = nullptr;
    }
}

// Reopening comes before prepare(), which compares the connection with the one it last prepared
// and so notices a new one.
bool VisitRows::prepareToWrite() {
    // A file that could only be read is tried again for writing first.
    defaults_.reopenForWriting();
    return prepare();
}

// Does its work once per connection. preparedOn_ is set only after the schema and the move have
// both succeeded, so a failure is tried again at the next call. Reads come through here too, so a
// read can create the tables.
bool VisitRows::prepare() const {
    sqlite3* db = defaults_.db_;
    if (!db)
        return false;
    if (preparedOn_ == db)
        return true;
    // Statements belong to the connection that prepared them, so the earlier ones can't be run on
    // this one.
    finalize();
    for (const char* sql : schema)
        if (exec(db, sql) != SQLITE_OK)
            return false;
    // The move inserts into the current table and relies on its triggers, so the schema has to
    // exist by now.
    if (!moveEarlierRows())
        return false;
    preparedOn_ = db;
    return true;
}

// Rows kept by an earlier version in a table ordered by insert, with ids as
// text, are moved into the current table in one transaction, then that table
// is dropped. Every row is kept: an id that is not a UUID's text stays text,
// which no read takes, as no read took it before.
bool VisitRows::moveEarlierRows() const {
    sqlite3* db = defaults_.db_;
    sqlite3_stmt* exists = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'visits'", -1,
                           &exists, nullptr) != SQLITE_OK)
        return false;
    const int found = sqlite3_step(exists);
    sqlite3_finalize(exists);
    // No earlier table means nothing to move, which counts as success. After a committed move this
    // is the path taken.
    if (found == SQLITE_DONE)
        return true;
    if (found != SQLITE_ROW)
        return false;

    Transaction transaction(db);
    if (transaction.began() != SQLITE_OK)
        return false;
    sqlite3_stmt* old = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT owner, id, url, title, date FROM visits ORDER BY rowid", -1, &old,
                           nullptr) != SQLITE_OK)
        return false;
    // Each owner's last number is looked up once and then counted on in memory. An owner without a
    // counts row starts from 0, so its rows become 1, 2, 3 and so on in rowid order.
    std::map<std::string, std::int64_t, std::less<>> last;
    int code = SQLITE_OK;
    while (code == SQLITE_OK) {
        const int step = sqlite3_step(old);
        if (step != SQLITE_ROW) {
            code = step == SQLITE_DONE ? SQLITE_OK : step;
            break;
        }
        const auto owner = textOf(old, 0);
        auto at = last.find(owner);
        if (at == last.end())
            at = last.emplace(std::string(owner), lastNumber(owner)).first;
        const auto idText = textOf(old, 1);
        // The bound texts are views of the current row of `old`. This Use ends with each pass of
        // the loop, so they are unbound before the next step makes them invalid.
        Use s(*this, Query::insert);
        s.text(1, owner);
        s.integer(2, sqlite3_column_int64(old, 4));
        s.integer(3, ++at->second);
        const auto id = Uuid::parse(idText);
        if (id)
            s.id(4, *id);
        else
            s.text(4, idText);
        s.text(5, textOf(old, 2));
        s.text(6, textOf(old, 3));
        code = s.run();
    }
    // The read is finalized before the drop, because SQLite reports a table as locked while a
    // statement is still reading it.
    sqlite3_finalize(old);
    if (code == SQLITE_OK)
        code = exec(db, "DROP TABLE visits");
    // Returning without a commit rolls back, so the earlier table keeps its rows for the next try.
    return code == SQLITE_OK && transaction.commit() == SQLITE_OK;
}

// Must not call prepare(), since moveEarlierRows() uses this while prepare() is still running. The
// number comes from visitCounts, whose row stays when visits go: after rows 1 to 5 are removed,
// the last number is still 5 and the next row gets 6.
std::int64_t VisitRows::lastNumber(std::string_view owner) const {
    Use s(*this, Query::last);
    s.text(1, owner);
    return s.single(0);
}

std::vector<VisitRows::Row> VisitRows::rows(std::string_view owner,
                                            std::optional<std::int64_t> since,
                                            std::int64_t after) const {
    std::vector<Row> list;
    forEach(owner, since, after, [&](const RowView& row) {
        list.push_back({row.number, row.id, std::string(row.url), std::string(row.title), row.date});
    });
    return list;
}

// `since` is inclusive and `after` exclusive: with after = 7 the first number read is 8. An
// `after` of 0 or less sets no bound on the number. Either way the rows come by date, then number.
// If the tables can't be prepared, take is not called.
void VisitRows::forEach(std::string_view owner,
                        std::optional<std::int64_t> since,
                        std::int64_t after,
                        const std::function<void(const RowView&)>& take) const {
    if (!prepare())
        return;
    // The rows added since a number are few and found by the number index;
    // all of an owner's rows are read in the table's own order.
    Use s(*this, after > 0 ? Query::readAfter : Query::read);
    if (!s)
        return;
    s.text(1, owner);
    s.integer(2, since.value_or(INT64_MIN));
    // The plain read statement has no ?3, so it is bound only for the other one.
    if (after > 0)
        s.integer(3, after);
    readRows(s.stmt, take);
}

// Reads the total the triggers keep, so inside a transaction it already includes that
// transaction's inserts and deletes. An owner without a counts row gives 0, and so does a failure.
std::size_t VisitRows::count(std::string_view owner) const {
    if (!prepare())
        return 0;
    Use s(*this, Query::count);
    s.text(1, owner);
    return static_cast<std::size_t>(std::max<std::int64_t>(s.single(0), 0));
}

// `last` is the caller's running number and rises only when the row went in: from 41, the row is
// stored as 42 and both last and row.number become 42. The number stays in the row even if the
// transaction is rolled back later, so it holds only once add() or addAll() has returned true.
int VisitRows::insert(std::string_view owner, Row& row, std::int64_t& last) {
    Use s(*this, Query::insert);
    if (!s)
        return sqlite3_errcode(defaults_.db_);
    s.text(1, owner);
    s.integer(2, row.date);
    s.integer(3, last + 1);
    s.id(4, row.id);
    s.text(5, row.url);
    s.text(6, row.title);
    const int code = s.run();
    if (code == SQLITE_OK)
        row.number = ++last;
    return code;
}

// Gives the number of rows removed, or an SQLite error code made negative so the two can't be
// confused. Rows before the date go first, so the count sees what is left: with 1003 left and a
// limit of 1000, the 3 oldest are deleted. Callers run it inside their transaction, after the
// insert.
int VisitRows::trim(std::string_view owner, std::optional<std::int64_t> before, std::size_t limit) {
    sqlite3* db = defaults_.db_;
    int removed = 0;
    if (before) {
        Use s(*this, Query::trimBefore);
        s.text(1, owner);
        s.integer(2, *before);
        if (const int code = s.run(); code != SQLITE_OK)
            return -code;
        // sqlite3_changes() leaves out what triggers change, so the updates to visitCounts don't
        // swell the number.
        removed += sqlite3_changes(db);
    }
    const std::size_t total = count(owner);
    if (total > limit) {
        Use s(*this, Query::trimOldest);
        s.text(1, owner);
        s.integer(2, static_cast<std::int64_t>(total - limit));
        if (const int code = s.run(); code != SQLITE_OK)
            return -code;
        removed += sqlite3_changes(db);
    }
    return removed;
}

// Removes the replaced row, inserts the new one and trims in one transaction, so a failure at any
// step keeps the old row. The new row can itself be trimmed, if it is dated before `before` or is
// among the oldest above the limit.
bool VisitRows::add(std::string_view owner, Row& row, std::optional<std::int64_t> before, std::size_t limit,
                    const void* source, const std::optional<Uuid>& replacing) {
    if (!prepareToWrite())
        return finish(owner, SQLITE_CANTOPEN, false, source);
    Transaction transaction(defaults_.db_);
    if (transaction.began() != SQLITE_OK)
        return finish(owner, transaction.began(), false, source);
    int code = SQLITE_OK;
    bool replaced = false;
    if (replacing) {
        Use s(*this, Query::remove);
        s.text(1, owner);
        s.id(2, *replacing);
        code = s.run();
        // Read at once, because the insert that follows overwrites SQLite's count of changes.
        replaced = code == SQLITE_OK && sqlite3_changes(defaults_.db_) > 0;
    }
    std::int64_t last = lastNumber(owner);
    if (code == SQLITE_OK)
        code = insert(owner, row, last);
    const int removed = code == SQLITE_OK ? trim(owner, before, limit) : 0;
    if (removed < 0)
        code = -removed;
    // The commit comes before finish(), so whoever hears of the change reads stored rows and can
    // begin a transaction of their own.
    if (code == SQLITE_OK)
        code = transaction.commit();
    return finish(owner, code, replaced || removed > 0, source);
}

// One lookup of the last number serves the whole batch, since insert() raises it. After the first
// failure the remaining rows are passed over and the batch is rolled back. An empty batch still
// trims and, on success, still emits a change.
bool VisitRows::addAll(std::string_view owner, std::vector<Row>& rows, std::size_t limit, const void* source) {
    if (!prepareToWrite())
        return finish(owner, SQLITE_CANTOPEN, false, source);
    Transaction transaction(defaults_.db_);
    if (transaction.began() != SQLITE_OK)
        return finish(owner, transaction.began(), false, source);
    std::int64_t last = lastNumber(owner);
    int code = SQLITE_OK;
    for (auto& row : rows)
        if (code == SQLITE_OK)
            code = insert(owner, row, last);
    const int removed = code == SQLITE_OK ? trim(owner, std::nullopt, limit) : 0;
    if (removed < 0)
        code = -removed;
    if (code == SQLITE_OK)
        code = transaction.commit();
    return finish(owner, code, removed > 0, source);
}

namespace {

// What the worker hands back. On failure, added stays 0 and removed is false.
struct Addition {
    int code = SQLITE_OK;
    std::size_t added = 0;
    bool removed = false;
};

// The body of addAllInBackground(), on the worker: its own connection, its
// own statements, one transaction.
Addition addOnOwnConnection(const std::filesystem::path& file,
                            const std::string& owner,
                            const VisitRows::Choose& choose,
                            std::size_t limit) {
    Addition out;
    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE, a missing file is an error and not a new empty database.
    // SQLITE_OPEN_NOMUTEX drops SQLite's own locking, so the connection must stay with one thread
    // at a time. A failed open can still return a handle, which has to be closed.
    out.code = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (out.code != SQLITE_OK) {
        sqlite3_close(db);
        return out;
    }
    // The main loop's own writes are short; this one waits for them.
    sqlite3_busy_timeout(db, 10000);
    // As every connection to the file: what a change frees is overwritten.
    exec(db, "PRAGMA secure_delete=ON");
    exec(db, "PRAGMA synchronous=NORMAL");
    const auto bindOwner = [&owner](sqlite3_stmt* stmt) {
        sqlite3_bind_text(stmt, 1, owner.data(), static_cast<int>(owner.size()), SQLITE_STATIC);
    };
    {
        // This block ends before sqlite3_close(), which refuses a connection that still has
        // statements. They are declared after the transaction, so they are finalized before its
        // destructor rolls back.
        Transaction transaction(db);
        out.code = transaction.began();
        const auto query = [](VisitRows::Query q) { return queries[static_cast<int>(q)]; };
        OwnStatement read(db, query(VisitRows::Query::read));
        OwnStatement last(db, query(VisitRows::Query::last));
        OwnStatement insert(db, query(VisitRows::Query::insert));
        OwnStatement count(db, query(VisitRows::Query::count));
        OwnStatement trimOldest(db, query(VisitRows::Query::trimOldest));
        if (out.code == SQLITE_OK && (!read.stmt || !last.stmt || !insert.stmt || !count.stmt || !trimOldest.stmt))
            out.code = sqlite3_errcode(db);
        if (out.code == SQLITE_OK) {
            // Resetting after the read lets choose go through the stored rows more than once.
            const VisitRows::StoredRows stored = [&](const std::function<void(const VisitRows::RowView&)>& take) {
                bindOwner(read.stmt);
                sqlite3_bind_int64(read.stmt, 2, INT64_MIN);
                readRows(read.stmt, take);
                sqlite3_reset(read.stmt);
            };
            // choose runs with the write lock held, so the rows it compares against can't change
            // before its own are inserted. Other writers to the file wait for as long as it takes.
            std::vector<VisitRows::Row> rows = choose(stored);
            bindOwner(last.stmt);
            std::int64_t number = sqlite3_step(last.stmt) == SQLITE_ROW ? sqlite3_column_int64(last.stmt, 0) : 0;
            for (auto& row : rows) {
                // SQLite refuses new bindings on a statement that has run until it is reset. The
                // bound pointers lead into `rows`, which outlives the loop.
                sqlite3_reset(insert.stmt);
                bindOwner(insert.stmt);
                sqlite3_bind_int64(insert.stmt, 2, row.date);
                sqlite3_bind_int64(insert.stmt, 3, number + 1);
                sqlite3_bind_blob(insert.stmt, 4, row.id.bytes().data(), static_cast<int>(row.id.bytes().size()),
                                  SQLITE_STATIC);
                sqlite3_bind_text(insert.stmt, 5, row.url.data(), static_cast<int>(row.url.size()), SQLITE_STATIC);
                sqlite3_bind_text(insert.stmt, 6, row.title.data(), static_cast<int>(row.title.size()),
                                  SQLITE_STATIC);
                const int step = sqlite3_step(insert.stmt);
                if (step != SQLITE_DONE) {
                    out.code = step;
                    break;
                }
                row.number = ++number;
            }
            if (out.code == SQLITE_OK && !rows.empty()) {
                bindOwner(count.stmt);
                const std::int64_t total =
                    sqlite3_step(count.stmt) == SQLITE_ROW ? sqlite3_column_int64(count.stmt, 0) : 0;
                if (total > static_cast<std::int64_t>(limit)) {
                    bindOwner(trimOldest.stmt);
                    sqlite3_bind_int64(trimOldest.stmt, 2, total - static_cast<std::int64_t>(limit));
                    const int step = sqlite3_step(trimOldest.stmt);
                    if (step != SQLITE_DONE)
                        out.code = step;
                    out.removed = sqlite3_changes(db) > 0;
                }
            }
            // With no rows chosen there is nothing to commit, and the transaction's destructor
            // ends it.
            if (out.code == SQLITE_OK && !rows.empty())
                out.code = transaction.commit();
            // The number added includes rows the trim took again: 90 stored, 15 chosen and a limit
            // of 100 leave 100 rows, and added is 15.
            if (out.code == SQLITE_OK)
                out.added = rows.size();
            else
                out.removed = false;
        }
    }
    sqlite3_close(db);
    return out;
}

}  // namespace

void VisitRows::addAllInBackground(std::string owner,
                                   Choose choose,
                                   std::size_t limit,
                                   const void* source,
                                   std::function<void(std::optional<std::size_t>)> done) {
    // Finished jobs are cleared out when the next addition starts, which keeps the list from
    // growing.
    std::erase_if(additions_, [](const BackgroundJob& job) { return !job.isRunning(); });
    // The table and its triggers are made here, on the defaults' own
    // connection, before the worker writes to them.
    if (!prepareToWrite() || !defaults_.isWritable()) {
        // Here done is called before this method returns, so a caller must be ready for that.
        finish(owner, defaults_.isOpen() ? SQLITE_READONLY : SQLITE_CANTOPEN, false, source);
        done(std::nullopt);
        return;
    }
    // The first function works on its own copies of the path, owner and limit and doesn't touch
    // this object; the second one does, to report and emit.
    additions_.push_back(BackgroundJob::run<Addition>(
        [file = defaults_.file_, owner, choose = std::move(choose), limit](const Cancellable&) {
            return addOnOwnConnection(file, owner, choose, limit);
        },
        [this, owner, source, done = std::move(done)](Addition addition) {
            // No row was chosen, so no change is emitted. done gets 0, which is distinct from the
            // empty optional that stands for failure.
            if (addition.code == SQLITE_OK && addition.added == 0) {
                done(0);
                return;
            }
            if (!finish(owner, addition.code, addition.removed, source)) {
                done(std::nullopt);
                return;
            }
            done(addition.added);
        }));
}

// True means the statement ran, not that a row had this id: with no match, a change is still
// emitted with its removed flag false. No index covers the id, so the owner's rows are searched.
bool VisitRows::remove(std::string_view owner, const Uuid& id, const void* source) {
    if (!prepareToWrite())
        return finish(owner, SQLITE_CANTOPEN, false, source);
    Use s(*this, Query::remove);
    s.text(1, owner);
    s.id(2, id);
    const int code = s.run();
    return finish(owner, code, code == SQLITE_OK && sqlite3_changes(defaults_.db_) > 0, source);
}

// A retitled row is flagged as removed in the change. Its number stays the same, so reading only
// the rows after a known number would miss the new title. The triggers watch inserts and deletes,
// so the counts don't move.
bool VisitRows::retitle(std::string_view owner, const Uuid& id, std::string_view title, const void* source) {
    if (!prepareToWrite())
        return finish(owner, SQLITE_CANTOPEN, false, source);
    Use s(*this, Query::retitle);
    s.text(1, owner);
    s.id(2, id);
    s.text(3, title);
    const int code = s.run();
    return finish(owner, code, code == SQLITE_OK && sqlite3_changes(defaults_.db_) > 0, source);
}

// Removes from `since` on, that date included, up to the newest row; without it, all the owner's
// rows go. The counts row stays, so numbering carries on.
bool VisitRows::removeSince(std::string_view owner, std::optional<std::int64_t> since, const void* source) {
    if (!prepareToWrite())
        return finish(owner, SQLITE_CANTOPEN, false, source);
    Use s(*this, Query::removeSince);
    s.text(1, owner);
    s.integer(2, since.value_or(INT64_MIN));
    const int code = s.run();
    return finish(owner, code, code == SQLITE_OK && sqlite3_changes(defaults_.db_) > 0, source);
}

// The common end of the writes. A failure is reported and emits nothing; a success emits one
// change, with `source` passed through as given.
bool VisitRows::finish(std::string_view owner, int code, bool removed, const void* source) {
    if (code != SQLITE_OK) {
        defaults_.reportFailedWrite(owner, code);
        return false;
    }
    defaults_.succeeded();
    changed_.emit(Change{std::string(owner), source, removed});
    return true;
}

}  // namespace orvo
