#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <sigc++/sigc++.h>

#include "platform/BackgroundJob.h"

struct sqlite3;

namespace orvo {

class VisitRows;

using Bytes = std::vector<std::uint8_t>;

// The defaults database: one typed value per key in a SQLite file, the only
// code that touches that file. Every write is its own committed transaction
// in a WAL-journalled database, so a crash leaves either the old or the new
// value. Reads of a value whose stored type does not match read as absent.
// A damaged file (found by the check at start, or by a write) is salvaged:
// every row that can still be read, by SQLite or from the pages themselves
// where SQLite can't reach them, goes into a fresh file that takes its
// place, and the damaged one is kept beside it under a dated name, with its
// journal, as it was found; the user is told what happened and how much was
// recovered, also at the next start until it is read. A file that can't be
// opened for writing (a full disk, a folder that can't be written) is opened
// for reading, so what was stored still shows, and each later write tries
// the file again. A database or journal that is not a plain file (a pipe, a
// device) is never opened. Each of these, and a write that fails, is said on
// standard error and as a sentence for the user in trouble().
// Main thread only: the connection is opened without SQLite's own locking.
class Defaults {
  public:
    using Value = std::variant<bool, std::int64_t, double, std::string, Bytes>;

    // What was copied out of a damaged file, and where that file is kept.
    struct Salvage {
        std::size_t values = 0;
        std::size_t visits = 0;
        std::filesystem::path keptAs;
        std::size_t recovered() const { return values + visits; }
    };

    // The most bytes of a key and its value together that a write stores;
    // a larger value is refused as a write that fails. Orvo's largest values
    // are lists of records (a profile's bookmarks, its session), a few
    // megabytes at most even after an import from the largest file that
    // reads (32 MB of another browser's bookmarks). A salvage reads rows no
    // larger back from a damaged file's pages, so every value written can
    // be salvaged, and nothing larger is ever read.
    static constexpr std::size_t valueLimit = std::size_t{64} << 20;
    // The largest record a row of the database can be: a key and value
    // within valueLimit, with the record's header and the value's type.
    static constexpr std::size_t recordLimit = valueLimit + 64;

    // The application's database at $XDG_CONFIG_HOME/orvo/defaults.sqlite3.
    static Defaults& standard();

    explicit Defaults(const std::filesystem::path& file);
    ~Defaults();
    Defaults(const Defaults&) = delete;
    Defaults& operator=(const Defaults&) = delete;

    bool isOpen() const { return db_ != nullptr; }
    // Whether values can be written: false when the file could only be read,
    // or not opened at all.
    bool isWritable() const { return db_ && !readOnly_; }
    // What the user is told while stored data can't be read or written: set
    // by a start that can't write and by the first write of a run of failed
    // ones, cleared by a write that succeeds. What a salvage found is told
    // too, and stays until it is dismissed.
    const std::optional<std::string>& trouble() const { return trouble_; }
    // The user has read it: it goes, and the failures that follow until a
    // write succeeds tell nothing new.
    void dismissTrouble();
    // The last salvage of a damaged file in this run, if there was one.
    const std::optional<Salvage>& salvaged() const { return salvaged_; }
    sigc::signal<void()>& signalTrouble() { return troubleChanged_; }

    std::optional<Value> value(std::string_view key) const;
    bool contains(std::string_view key) const { return value(key).has_value(); }

    // A stored Bool as it is, a number as true when it is not zero.
    std::optional<bool> boolValue(std::string_view key) const;
    std::optional<std::int64_t> integerValue(std::string_view key) const;
    std::optional<double> doubleValue(std::string_view key) const;
    std::optional<std::string> stringValue(std::string_view key) const;
    std::optional<Bytes> dataValue(std::string_view key) const;

    bool set(std::string_view key, const Value& value);
    bool setBool(std::string_view key, bool v) { return set(key, Value{v}); }
    bool setInteger(std::string_view key, std::int64_t v) { return set(key, Value{v}); }
    bool setDouble(std::string_view key, double v) { return set(key, Value{v}); }
    bool setString(std::string_view key, std::string v) { return set(key, Value{std::move(v)}); }
    bool setData(std::string_view key, Bytes v) { return set(key, Value{std::move(v)}); }
    // As set(), for a value large enough that the main loop shouldn't wait
    // for the disk: written on a worker over a connection of its own. Then,
    // on the main loop, the change is said as set() says it and `done` gets
    // whether the value is stored; a write the worker couldn't make is made
    // again as set() makes it. Nothing is said once the defaults are gone.
    void setInBackground(std::string key, Value value, std::function<void(bool)> done);
    bool remove(std::string_view key);

    // Emitted after any key changed, with the key.
    sigc::signal<void(const std::string&)>& signalChanged() { return changed_; }
    // Connects to the changes of one key only.
    sigc::connection onChange(const std::string& key, std::function<void()> slot);

    // The visits kept as rows in this database, made on first use.
    VisitRows& visitRows();

  private:
    friend class VisitRows;

    // Runs one statement; SQLite's result code.
    int step(const char* sql);
    // Writes one value; SQLite's result code.
    int write(std::string_view key, const Value& value);
    static int writeOn(sqlite3* db, std::string_view key, const Value& value);
    // Opens the file and makes the table; SQLite's result code, with
    // nothing open when it is not SQLITE_OK.
    int open();
    // Opens the file for reading only, also when its journal can't be made.
    int openForReading();
    void setTrouble(std::optional<std::string> trouble);
    // Copies what can be read of the damaged file into a fresh database that
    // takes its place; the damaged file and its journal are kept aside.
    void salvage();
    // A database or journal in place of the file that is not a plain file.
    std::optional<std::filesystem::path> notAPlainFile() const;
    // While the file could only be read, or not opened: opens it for
    // writing if it now can be. Whether it is writable.
    bool reopenForWriting();
    // Copies what can be read of the damaged file `damaged` (read through
    // a copy at `reading`) into the new database `fresh`, with the record
    // of what was found; SQLite's result code.
    static int recover(const std::filesystem::path& damaged,
                       const std::filesystem::path& reading,
                       const std::filesystem::path& fresh,
                       Salvage& found);
    // Makes `fresh` a new database that holds only the record of `found`.
    static int startAfresh(const std::filesystem::path& fresh, const Salvage& found);
    // Copies the rows of `table` that `from` can still read into the same
    // table of `to`, reading in `forward` order and then, past the first
    // error, from the other end in `backward` order. How many were copied.
    struct Table {
        const char* name;
        const char* columns;
        int count;
        const char* forward;
        const char* backward;
    };
    static std::size_t copyReadableRows(sqlite3* from, sqlite3* to, const Table& table);
    static const Table defaultsRows;
    // Copies into `to` the rows read from the pages of `newest` (see
    // PageScan) that SQLite's own reads didn't give, and, for each page of it
    // that is damaged, those of the same page in `older`; counted in `found`.
    static void copyPageRows(const std::filesystem::path& newest,
                             const std::optional<std::filesystem::path>& older,
                             sqlite3* to,
                             Salvage& found);
    // Keeps what a salvage found in the fresh database `to`, until the user
    // has read it; SQLite's result code.
    static int writeSalvageRecord(sqlite3* to, const Salvage& found);
    // Tells the user what a salvage found, when the file holds its record.
    void readSalvageRecord();
    void tellSalvage(Salvage found);
    // Says on standard error that a write failed, once until a write succeeds.
    void reportFailedWrite(std::string_view key, int code);
    // A write went through: the next failure is said again.
    void succeeded();
    static bool isDamage(int code);

    std::filesystem::path file_;
    sqlite3* db_ = nullptr;
    bool failing_ = false;
    bool readOnly_ = false;
    std::optional<std::string> trouble_;
    // The operating system's error of the last failure to open, for its cause.
    int openErrno_ = 0;
    std::optional<Salvage> salvaged_;
    // What a salvage found, until the user has read it.
    std::optional<std::string> salvageNotice_;
    sigc::signal<void()> troubleChanged_;
    sigc::signal<void(const std::string&)> changed_;
    std::unique_ptr<VisitRows> visitRows_;
    // Writes under way on workers.
    std::vector<BackgroundJob> writes_;
};

}  // namespace orvo
