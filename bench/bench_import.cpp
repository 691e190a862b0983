// Imports a Chrome profile whose "History" is a 50 MB database, the way the
// import window does: the read runs on a worker while a timer ticks on the
// main loop every 4 ms. Prints how long the read took and the longest time
// the main loop went without running, which is how long the window would
// have stood frozen. Then imports 5,000 bookmarks from the profile's
// "Bookmarks" into a profile whose browser window is open, and prints the
// longest pause of the main loop while they are read and stored.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <glib.h>

#include "BenchSupport.h"

#include "core/BookmarkStore.h"
#include "core/BrowserStore.h"
#include "core/ProfileStore.h"
#include "library/BrowserImporter.h"
#include "library/ImportModel.h"
#include "platform/MainLoop.h"
#include "support/TestEnvironment.h"
#include "support/WidgetRender.h"
#include "window/BrowserView.h"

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
constexpr int bookmarkCount = 5000;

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

// A Chromium "Bookmarks" file with the bookmarks in a few folders of the
// bar, each with the fields Chrome writes.
void makeBookmarks(const fs::path& file) {
    std::string children;
    for (int i = 0; i < bookmarkCount; ++i) {
        if (i % 500 == 0)
            children += std::string(i ? "]}," : "") + R"({"type": "folder", "name": "Folder )" +
                        std::to_string(i) + R"(", "date_added": "13300000000000000", "children": [)";
        else
            children += ",";
        children +=
            R"({"type": "url", "date_added": "13300000000000000", "guid": "00000000-0000-4000-8000-)" +
            std::to_string(100000000000 + i) + R"(", "id": ")" + std::to_string(i + 10) +
            R"(", "name": "Bookmarked page number )" + std::to_string(i) + R"(", "url": "https://site)" +
            std::to_string(i) + ".example/articles/" + std::to_string(i * 7) +
            R"(/a-page-with-a-long-name"})";
    }
    children += "]}";
    std::ofstream(file) << R"({"checksum": "0", "roots": {"bookmark_bar": {"type": "folder", "name": "Bar", )"
                           R"("children": [)"
                        << children << R"(]}, "other": {"type": "folder", "children": []}}, "version": 1})";
}

// The longest time the main loop went without running while `work` runs
// until `finished` holds, and whether it did finish.
struct Pause {
    double longest = 0;
    // The longest as processor time of the main thread: on a busy machine
    // the clock also counts the time other processes held the processors.
    double longestWork = 0;
    double took = 0;
    bool done = false;
};

Pause longestPause(const std::function<void()>& work, const std::function<bool()>& finished) {
    Pause pause;
    auto last = std::chrono::steady_clock::now();
    double lastWork = bench::threadTime();
    Timer ticks = Timer::every(4ms, [&] {
        const auto now = std::chrono::steady_clock::now();
        const double work = bench::threadTime();
        pause.longest = std::max(pause.longest, Milliseconds(now - last).count());
        pause.longestWork = std::max(pause.longestWork, work - lastWork);
        last = now;
        lastWork = work;
    });
    // Let the timer run before the work starts, so the pause counts only the work.
    runMainLoopUntil([] { return false; }, 100ms);
    pause.longest = 0;
    pause.longestWork = 0;
    last = std::chrono::steady_clock::now();
    lastWork = bench::threadTime();
    const auto start = std::chrono::steady_clock::now();
    work();
    pause.done = runMainLoopUntil(finished, 120s);
    pause.took = Milliseconds(std::chrono::steady_clock::now() - start).count();
    // The last stretch up to the finish counts too.
    pause.longest = std::max(pause.longest, Milliseconds(std::chrono::steady_clock::now() - last).count());
    pause.longestWork = std::max(pause.longestWork, bench::threadTime() - lastWork);
    ticks.cancel();
    return pause;
}

}  // namespace

int main() {
    if (!bench::startInPrivateHome())
        return 1;
    const fs::path profile = fs::path(g_get_user_config_dir()) / "google-chrome/Default";
    makeHistory(profile / "History");
    const double megabytes = static_cast<double>(fs::file_size(profile / "History")) / (1024.0 * 1024.0);

    ImportModel model(ProfileStore::shared().personal());
    runMainLoopUntil([&] { return model.picked.get().has_value(); }, 10s);
    model.bookmarks.set(false);
    const Pause history = longestPause([&] { model.run(); }, [&] { return !model.working.get(); });
    const bool done = history.done;
    const double took = history.took;
    const double longestGap = history.longest;

    std::printf("History file                                %8.1f MB\n", megabytes);
    std::printf("Import of its last 30 days (read and store) %8.1f ms  goal under %.0f ms: %s\n", took,
                readGoal, done && took < readGoal ? "met" : "MISSED");
    double load[3] = {};
    getloadavg(load, 3);
    std::printf("Longest main-loop gap during the import     %8.1f ms  goal under %.0f ms: %s  "
                "[%.1f ms of the main thread's processor time; load average %.1f]\n",
                longestGap, gapGoal, longestGap < gapGoal ? "met" : "MISSED", history.longestWork, load[0]);
    std::printf("Result: %s\n", model.message.get().value_or("(none)").c_str());

    // 5,000 bookmarks into a profile whose browser window is open, a few
    // times, each into a profile of its own: the figures are the median of
    // the runs, since a busy machine can hold up any one of them.
    makeBookmarks(profile / "Bookmarks");
    constexpr int runs = 3;
    std::vector<double> pauses, works, times;
    bool stored = true;
    std::size_t count = 0;
    std::string result;
    for (int run = 0; run < runs; ++run) {
        const Profile work{Uuid::random(), "Work " + std::to_string(run + 1), "briefcase.fill", 2};
        auto profiles = ProfileStore::shared().profiles.get();
        profiles.push_back(work);
        ProfileStore::shared().profiles.set(profiles);
        ProfileStore::shared().save();
        BrowserStore store(false, work);
        Gtk::Window window;
        auto* view = Gtk::make_managed<BrowserView>(
            store, [] {}, [](const Profile&) {});
        window.set_child(*view);
        window.set_default_size(1280, 800);
        window.present();
        test::waitForPaint(*view);

        ImportModel bookmarks(work);
        runMainLoopUntil([&] { return bookmarks.picked.get().has_value(); }, 10s);
        bookmarks.history.set(false);
        const Pause pause = longestPause([&] { bookmarks.run(); }, [&] { return !bookmarks.working.get(); });
        stored = stored && pause.done;
        pauses.push_back(pause.longest);
        works.push_back(pause.longestWork);
        times.push_back(pause.took);
        count = BookmarkStore::store(work).items().size();
        result = bookmarks.message.get().value_or("(none)");
        window.destroy();
    }
    const double pause = bench::median(pauses);
    std::printf("Import of %zu bookmarks (read and store)     %8.1f ms  (median of %d)\n", count,
                bench::median(times), runs);
    getloadavg(load, 3);
    std::printf(
        "Longest UI pause while importing them       %8.1f ms  goal under %.0f ms: %s  (median of %d; "
        "longest %.1f ms) [%.1f ms of the main thread's processor time; load average %.1f]\n",
        pause, gapGoal, stored && pause < gapGoal ? "met" : "MISSED", runs,
        *std::max_element(pauses.begin(), pauses.end()), bench::median(works), load[0]);
    std::printf("Result: %s\n", result.c_str());
    return done && stored && count == static_cast<std::size_t>(bookmarkCount) ? 0 : 1;
}
