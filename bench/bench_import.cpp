// Imports a Chrome profile whose "History" is a 50 MB database, the way the
// import window does: the read runs on a worker while a timer ticks on the
// main loop every 4 ms. Prints how long the read took and the longest time
// the main loop went without running, which is how long the window would
// have stood frozen.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include <glib.h>

#include "core/ProfileStore.h"
#include "library/BrowserImporter.h"
#include "library/ImportModel.h"
#include "platform/MainLoop.h"
#include "support/TestEnvironment.h"

using namespace orvo;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Milliseconds = std::chrono::duration<double, std::milli>;

namespace {

constexpr std::uintmax_t targetSize = 50u * 1024 * 1024;
// The longest pause of the main loop that still reads as smooth: three
// frames at 60 Hz.
constexpr double gapGoal = 50.0;
constexpr double readGoal = 3000.0;

// Fills "History" with rows of long addresses and titles over the last
// four weeks until the file holds about 50 MB.
void makeHistory(const fs::path& file) {
    fs::create_directories(file.parent_path());
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(
        db,
        "PRAGMA journal_mode=WAL;"
        "CREATE TABLE urls(id INTEGER PRIMARY KEY AUTOINCREMENT, url LONGVARCHAR, title LONGVARCHAR, "
        "visit_count INTEGER DEFAULT 0 NOT NULL, typed_count INTEGER DEFAULT 0 NOT NULL, "
        "last_visit_time INTEGER NOT NULL, hidden INTEGER DEFAULT 0 NOT NULL);",
        nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO urls(url, title, last_visit_time, hidden) VALUES(?, ?, ?, ?)", -1,
                       &insert, nullptr);
    const auto now = std::chrono::system_clock::now();
    const std::string padding(120, 'p');
    int row = 0;
    while (!fs::exists(file) || fs::file_size(file) < targetSize) {
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (int i = 0; i < 20000; ++i, ++row) {
            const std::string url = "https://site" + std::to_string(row % 9000) + ".example/articles/" +
                                    std::to_string(row) + "/" + padding;
            const std::string title = "Article number " + std::to_string(row) + " " + padding;
            const auto when = now - std::chrono::minutes(row % (60 * 24 * 28));
            sqlite3_bind_text(insert, 1, url.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, title.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert, 3,
                               BrowserImporter::historyTime(BrowserImporter::Kind::chromium, when));
            sqlite3_bind_int(insert, 4, row % 10 == 0);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
}

}  // namespace

int main() {
    test::makePrivateHome();
    const fs::path profile = fs::path(g_get_user_config_dir()) / "google-chrome/Default";
    makeHistory(profile / "History");
    const double megabytes = static_cast<double>(fs::file_size(profile / "History")) / (1024.0 * 1024.0);

    ImportModel model(ProfileStore::shared().personal());
    model.bookmarks.set(false);
    auto last = std::chrono::steady_clock::now();
    double longestGap = 0;
    Timer ticks = Timer::every(4ms, [&] {
        const auto now = std::chrono::steady_clock::now();
        longestGap = std::max(longestGap, Milliseconds(now - last).count());
        last = now;
    });
    // Let the timer run before the read starts, so the gap counts only the import.
    runMainLoopUntil([] { return false; }, 100ms);
    longestGap = 0;
    last = std::chrono::steady_clock::now();

    const auto start = std::chrono::steady_clock::now();
    model.run();
    const bool done = runMainLoopUntil([&] { return !model.working.get(); }, 120s);
    const double took = Milliseconds(std::chrono::steady_clock::now() - start).count();
    ticks.cancel();

    std::printf("History file                                %8.1f MB\n", megabytes);
    std::printf("Import of its last 30 days (read and store) %8.1f ms  goal under %.0f ms: %s\n", took,
                readGoal, done && took < readGoal ? "met" : "MISSED");
    std::printf("Longest main-loop gap during the import     %8.1f ms  goal under %.0f ms: %s\n", longestGap,
                gapGoal, longestGap < gapGoal ? "met" : "MISSED");
    std::printf("Result: %s\n", model.message.get().value_or("(none)").c_str());
    return done ? 0 : 1;
}
