#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sigc++/sigc++.h>

#include "platform/BackgroundJob.h"
#include "platform/Uuid.h"

struct sqlite3;
struct sqlite3_stmt;

namespace orvo {

class Defaults;
namespace PageScan {
struct Record;
}

// Visits kept as rows of one table in the defaults database, each row under
// an owner (a profile's key), kept in order of owner and date, so that
// recording or removing one visit writes one row and an owner's rows read
// back in one sweep. Dates are microseconds since 1970; ids are stored as
// their 16 bytes. Every statement binds its values. Main thread only, like
// Defaults.
class VisitRows {
  public:
    struct Row {
        std::int64_t number = 0;  // grows with each insert of the owner, never reused
        Uuid id;
        std::string url;
        std::string title;
        std::int64_t date = 0;
        bool operator==(const Row&) const = default;
    };
    // Said after every change, with the owner, the object that asked for it
    // and whether any row went or changed (else rows were only added).
    struct Change {
        std::string owner;
        const void* source = nullptr;
        bool removed = false;
    };

    // The rows of the defaults database; made with it.
    explicit VisitRows(Defaults& defaults);
    ~VisitRows();
    VisitRows(const VisitRows&) = delete;
    VisitRows& operator=(const VisitRows&) = delete;

    // The owner's rows oldest first (by date, then by insert), dated `since`
    // or later and numbered above `after`.
    std::vector<Row> rows(std::string_view owner,
                          std::optional<std::int64_t> since = std::nullopt,
                          std::int64_t after = 0) const;
    // The same rows handed one at a time, their text valid during the call:
    // a long list is read without copying each row first.
    struct RowView {
        std::int64_t number;
        const Uuid& id;
        std::string_view url;
        std::string_view title;
        std::int64_t date;
    };
    void forEach(std::string_view owner,
                 std::optional<std::int64_t> since,
                 std::int64_t after,
                 const std::function<void(const RowView&)>& take) const;
    std::size_t count(std::string_view owner) const;

    // Adds one row in place of the row `replacing` names (when given and
    // still there), then in the same transaction removes the owner's rows
    // dated before `before` and the oldest past `limit`. Sets the row's
    // number; false when nothing was written.
    bool add(std::string_view owner, Row& row, std::optional<std::int64_t> before, std::size_t limit,
             const void* source, const std::optional<Uuid>& replacing = std::nullopt);
    // Adds the rows in order in one transaction, then keeps the newest `limit`.
    bool addAll(std::string_view owner, std::vector<Row>& rows, std::size_t limit, const void* source);
    // The owner's stored rows, handed one at a time as forEach() hands them.
    using StoredRows = std::function<void(const std::function<void(const RowView&)>&)>;
    // Which rows to add, in order, given the owner's stored rows.
    using Choose = std::function<std::vector<Row>(const StoredRows& stored)>;
    // As addAll(), for a batch large enough to stop the main loop: a worker
    // reads the owner's rows, asks `choose` (on the worker) which to add, and
    // adds them in one transaction over a connection of its own to the same
    // file, so the rows either all go in or none do, and the main loop reads
    // on meanwhile. Then, on the main loop, the change is said as addAll()
    // says it and `done` gets how many rows were added, or nothing when they
    // couldn't be written (a failure reported as any other). Nothing is said
    // once these rows are gone.
    void addAllInBackground(std::string owner,
                            Choose choose,
                            std::size_t limit,
                            const void* source,
                            std::function<void(std::optional<std::size_t>)> done);
    bool remove(std::string_view owner, const Uuid& id, const void* source);
    // Gives the row the title; false when nothing was written.
    bool retitle(std::string_view owner, const Uuid& id, std::string_view title, const void* source);
    // Removes the rows dated `since` or later, or all of the owner's rows.
    bool removeSince(std::string_view owner, std::optional<std::int64_t> since, const void* source);

    sigc::signal<void(const Change&)>& signalChanged() { return changed_; }

    // The statements this object runs, each prepared once per connection.
    enum class Query {
        read,
        readAfter,
        count,
        last,
        insert,
        trimBefore,
        trimOldest,
        remove,
        removeSince,
        retitle,
        size
    };

  private:
    friend class Defaults;
    class Use;

    // Makes the tables in `to`, a database being salvaged, and copies into
    // them the rows `from`, the damaged one, can still read; how many.
    static std::size_t salvage(sqlite3* from, sqlite3* to);
    // Makes the tables in `into` and puts there the records read from the
    // pages of a damaged file (see PageScan) that are shaped as visit rows,
    // the first found of each key.
    static void stage(sqlite3* into, const std::vector<PageScan::Record>& records);

    // Makes the table, its index and its counts on the database open now,
    // moving rows kept in the earlier table; false when there is none.
    bool prepare() const;
    bool prepareToWrite();
    bool moveEarlierRows() const;
    void finalize() const;
    int insert(std::string_view owner, Row& row, std::int64_t& last);
    std::int64_t lastNumber(std::string_view owner) const;
    int trim(std::string_view owner, std::optional<std::int64_t> before, std::size_t limit);
    bool finish(std::string_view owner, int code, bool removed, const void* source);

    Defaults& defaults_;
    // Additions under way on workers; they deliver only while this lives.
    std::vector<BackgroundJob> additions_;
    mutable const void* preparedOn_ = nullptr;
    mutable sqlite3_stmt* statements_[static_cast<int>(Query::size)] = {};
    mutable bool busy_[static_cast<int>(Query::size)] = {};
    sigc::signal<void(const Change&)> changed_;
};

}  // namespace orvo
