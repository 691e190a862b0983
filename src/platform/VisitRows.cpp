#include "platform/VisitRows.h"

#include <sqlite3.h>

#include "platform/Defaults.h"

namespace orvo {
namespace {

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

    void text(int index, std::string_view value) {
        sqlite3_bind_text(stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    }
    void integer(int index, std::int64_t value) { sqlite3_bind_int64(stmt, index, value); }
};

// Runs a statement that returns no rows; SQLite's result code.
int run(Statement& s) {
    if (!s)
        return SQLITE_ERROR;
    const int code = sqlite3_step(s.stmt);
    return code == SQLITE_DONE ? SQLITE_OK : code;
}

int exec(sqlite3* db, const char* sql) {
    return db ? sqlite3_exec(db, sql, nullptr, nullptr, nullptr) : SQLITE_CANTOPEN;
}

// A transaction that rolls back unless committed.
class Transaction {
  public:
    explicit Transaction(sqlite3* db) : db_(db), code_(exec(db, "BEGIN IMMEDIATE")) {}
    ~Transaction() {
        if (code_ == SQLITE_OK && !done_)
            exec(db_, "ROLLBACK");
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    int began() const { return code_; }
    int commit() {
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

int insert(sqlite3* db, std::string_view owner, VisitRows::Row& row) {
    Statement s(db, "INSERT INTO visits (owner, id, url, title, date) VALUES (?1, ?2, ?3, ?4, ?5)");
    if (!s)
        return sqlite3_errcode(db);
    s.text(1, owner);
    s.text(2, row.id);
    s.text(3, row.url);
    s.text(4, row.title);
    s.integer(5, row.date);
    const int code = run(s);
    if (code == SQLITE_OK)
        row.number = sqlite3_last_insert_rowid(db);
    return code;
}

}  // namespace

VisitRows::VisitRows(Defaults& defaults) : defaults_(defaults) {}

bool VisitRows::prepare() const {
    sqlite3* db = defaults_.db_;
    if (!db)
        return false;
    if (preparedOn_ == db)
        return true;
    // Rows are read in date order of one owner; the index serves that, the
    // date ranges removed and the count.
    if (exec(db,
             "CREATE TABLE IF NOT EXISTS visits (owner TEXT NOT NULL, id TEXT NOT NULL, url TEXT NOT NULL, "
             "title TEXT NOT NULL, date INTEGER NOT NULL)") != SQLITE_OK ||
        exec(db, "CREATE INDEX IF NOT EXISTS visitsByOwnerAndDate ON visits (owner, date)") != SQLITE_OK)
        return false;
    preparedOn_ = db;
    return true;
}

std::vector<VisitRows::Row> VisitRows::rows(std::string_view owner,
                                            std::optional<std::int64_t> since,
                                            std::int64_t after) const {
    std::vector<Row> list;
    forEach(owner, since, after, [&](const RowView& row) {
        list.push_back({row.number, std::string(row.id), std::string(row.url), std::string(row.title), row.date});
    });
    return list;
}

void VisitRows::forEach(std::string_view owner,
                        std::optional<std::int64_t> since,
                        std::int64_t after,
                        const std::function<void(const RowView&)>& take) const {
    if (!prepare())
        return;
    Statement s(defaults_.db_,
                "SELECT rowid, id, url, title, date FROM visits WHERE owner = ?1 AND date >= ?2 AND rowid > ?3 "
                "ORDER BY date, rowid");
    if (!s)
        return;
    s.text(1, owner);
    s.integer(2, since.value_or(INT64_MIN));
    s.integer(3, after);
    const auto view = [&](int index) {
        const auto* chars = reinterpret_cast<const char*>(sqlite3_column_text(s.stmt, index));
        return chars ? std::string_view(chars, static_cast<std::size_t>(sqlite3_column_bytes(s.stmt, index)))
                     : std::string_view();
    };
    while (sqlite3_step(s.stmt) == SQLITE_ROW) {
        // Each column is read once, in order: a later read may move an
        // earlier column's text.
        const std::int64_t number = sqlite3_column_int64(s.stmt, 0);
        const auto id = view(1);
        const auto url = view(2);
        const auto title = view(3);
        take({number, id, url, title, sqlite3_column_int64(s.stmt, 4)});
    }
}

std::size_t VisitRows::count(std::string_view owner) const {
    if (!prepare())
        return 0;
    Statement s(defaults_.db_, "SELECT count(*) FROM visits WHERE owner = ?1");
    if (!s)
        return 0;
    s.text(1, owner);
    return sqlite3_step(s.stmt) == SQLITE_ROW ? static_cast<std::size_t>(sqlite3_column_int64(s.stmt, 0)) : 0;
}

int VisitRows::trim(std::string_view owner, std::optional<std::int64_t> before, std::size_t limit) {
    sqlite3* db = defaults_.db_;
    int removed = 0;
    if (before) {
        Statement s(db, "DELETE FROM visits WHERE owner = ?1 AND date < ?2");
        s.text(1, owner);
        s.integer(2, *before);
        if (const int code = run(s); code != SQLITE_OK)
            return -code;
        removed += sqlite3_changes(db);
    }
    const std::size_t total = count(owner);
    if (total > limit) {
        Statement s(db,
                    "DELETE FROM visits WHERE rowid IN (SELECT rowid FROM visits WHERE owner = ?1 "
                    "ORDER BY date, rowid LIMIT ?2)");
        s.text(1, owner);
        s.integer(2, static_cast<std::int64_t>(total - limit));
        if (const int code = run(s); code != SQLITE_OK)
            return -code;
        removed += sqlite3_changes(db);
    }
    return removed;
}

bool VisitRows::add(std::string_view owner, Row& row, std::optional<std::int64_t> before, std::size_t limit,
                    const void* source) {
    Transaction transaction(defaults_.db_);
    if (!prepare() || transaction.began() != SQLITE_OK)
        return finish(owner, transaction.began() == SQLITE_OK ? SQLITE_CANTOPEN : transaction.began(), false,
                      source);
    int code = insert(defaults_.db_, owner, row);
    const int removed = code == SQLITE_OK ? trim(owner, before, limit) : 0;
    if (removed < 0)
        code = -removed;
    if (code == SQLITE_OK)
        code = transaction.commit();
    return finish(owner, code, removed > 0, source);
}

bool VisitRows::addAll(std::string_view owner, std::vector<Row>& rows, std::size_t limit, const void* source) {
    Transaction transaction(defaults_.db_);
    if (!prepare() || transaction.began() != SQLITE_OK)
        return finish(owner, transaction.began() == SQLITE_OK ? SQLITE_CANTOPEN : transaction.began(), false,
                      source);
    int code = SQLITE_OK;
    for (auto& row : rows)
        if (code == SQLITE_OK)
            code = insert(defaults_.db_, owner, row);
    const int removed = code == SQLITE_OK ? trim(owner, std::nullopt, limit) : 0;
    if (removed < 0)
        code = -removed;
    if (code == SQLITE_OK)
        code = transaction.commit();
    return finish(owner, code, removed > 0, source);
}

bool VisitRows::remove(std::string_view owner, std::string_view id, const void* source) {
    if (!prepare())
        return finish(owner, SQLITE_CANTOPEN, false, source);
    Statement s(defaults_.db_, "DELETE FROM visits WHERE owner = ?1 AND id = ?2");
    s.text(1, owner);
    s.text(2, id);
    const int code = run(s);
    return finish(owner, code, code == SQLITE_OK && sqlite3_changes(defaults_.db_) > 0, source);
}

bool VisitRows::removeSince(std::string_view owner, std::optional<std::int64_t> since, const void* source) {
    if (!prepare())
        return finish(owner, SQLITE_CANTOPEN, false, source);
    Statement s(defaults_.db_, "DELETE FROM visits WHERE owner = ?1 AND date >= ?2");
    s.text(1, owner);
    s.integer(2, since.value_or(INT64_MIN));
    const int code = run(s);
    return finish(owner, code, code == SQLITE_OK && sqlite3_changes(defaults_.db_) > 0, source);
}

bool VisitRows::finish(std::string_view owner, int code, bool removed, const void* source) {
    if (code != SQLITE_OK) {
        defaults_.reportFailedWrite(owner, code);
        return false;
    }
    defaults_.failing_ = false;
    changed_.emit(Change{std::string(owner), source, removed});
    return true;
}

}  // namespace orvo
