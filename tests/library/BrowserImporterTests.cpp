/*
 * Builds browser profiles, whole and damaged, under a test home and checks what BrowserImporter
 * finds and reads there, and that the private copies made by DatabaseCopy go away again. A reading
 * test writes a profile, wraps its folder in a source by hand and compares the result as strings
 * of address and title. Three outcomes are kept apart: an empty list, damage told by a flag or by
 * nullopt, and a blocked read. The tests share one temporary folder, which the fixture empties
 * before each of its tests. A time limit guards reads that might wait or go on without end.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <future>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "library/BrowserProfiles.h"
#include "platform/DatabaseCopy.h"
#include "platform/Dates.h"
#include "support/Limits.h"

using namespace orvo;
using namespace orvo::test;
using namespace std::chrono_literals;

namespace {

using Kind = BrowserImporter::Kind;

// The private copies go into a temporary folder of this test's own, so a
// folder left behind can be told from another program's.
fs::path tempFolder() {
    // The static's initialiser makes the folder and sets TMPDIR once, on the first call. GLib
    // remembers its first answer to g_get_tmp_dir(), so the variable has to be set before anything
    // in the process asks for that folder.
    static const fs::path folder = [] {
        fs::path path = home() / "run" / "tmp";
        fs::create_directories(path);
        g_setenv("TMPDIR", path.c_str(), TRUE);
        return path;
    }();
    return folder;
}

// Lists the names at the top level, in whatever order the file system gives them. An empty list
// means that no copy is left.
std::vector<std::string> leftCopies() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(tempFolder()))
        names.push_back(entry.path().filename().string());
    return names;
}

std::vector<std::string> urls(const std::vector<BrowserImporter::Pair>& pairs) {
    std::vector<std::string> out;
    for (const auto& [url, title] : pairs)
        out.push_back(url.absoluteString() + " " + title);
    return out;
}

std::vector<std::string> urls(const std::vector<BrowserStore::Visit>& visits) {
    std::vector<std::string> out;
    for (const auto& visit : visits)
        out.push_back(visit.url.absoluteString() + " " + visit.title);
    return out;
}

// Runs the work on a thread of its own and waits for it at most `limit`: a
// read that waits on a pipe or never ends fails the test instead of hanging
// it (the thread is then left to the end of the process).
template <class Work>
auto within(Work work, std::chrono::seconds limit = test::patience) -> std::optional<decltype(work())> {
    using Result = decltype(work());
    // The detached thread can outlive this call, so it shares the promise and owns a copy of the
    // work. The work therefore must not refer to locals of the caller. It must not throw either:
    // nothing on that thread catches, and the process would end.
    auto promise = std::make_shared<std::promise<Result>>();
    auto future = promise->get_future();
    std::thread([promise, work] { promise->set_value(work()); }).detach();
    // Nullopt means that the time ran out. Where the work returns an optional itself, the two are
    // nested: the outer one tells whether the work ended, the inner one what it gave.
    if (future.wait_for(limit) != std::future_status::ready)
        return std::nullopt;
    return future.get();
}

// Things that can stand where a browser keeps a file, none of which can be
// read as that file: each is refused before a byte of it is read.
struct Hostile {
    const char* what;
    // Expects the path to be free and its parent folder to exist: mkfifo fails on a name that is
    // taken, and neither it nor a symlink makes folders.
    std::function<void(const fs::path&)> make;
};

std::vector<Hostile> hostileFiles(std::uintmax_t limit) {
    return {
        {"a pipe nobody writes to", [](const fs::path& file) { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }},
        {"a link to /dev/zero", [](const fs::path& file) { fs::create_symlink("/dev/zero", file); }},
        {"a folder", [](const fs::path& file) { fs::create_directories(file); }},
        // Sparse: it takes no room on the disk.
        {"a file one byte over the limit",
         [limit](const fs::path& file) {
             // Resizing needs a file that is already there, and fills the added length with zero
             // bytes. With a limit of 100 the file becomes 101 bytes long, the smallest size that
             // has to be refused.
             writeFile(file, "{");
             fs::resize_file(file, limit + 1);
         }},
    };
}

// Gives the file or folder itself (not a link's target) this modification time.
void setModified(const fs::path& path, std::time_t seconds) {
    // The first entry is the time of last access, the second that of last modification; both get
    // the same value.
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// A process's start in clock ticks after boot, field 22 of its stat line.
std::string startTicks(const std::string& pid) {
    std::ifstream file("/proc/" + pid + "/stat");
    std::string line;
    std::getline(file, line);
    // Field 2 is the program's name in parentheses, and the name may hold blanks and parentheses
    // of its own. So the split comes after the last one: of "7 (a) b) S 1" the rest is " S 1",
    // whose first word is field 3.
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return {};
    std::istringstream rest(line.substr(close + 1));
    std::string field;
    // Twenty words, fields 3 to 22, are read into the same string, so the last one stays.
    for (int number = 3; number <= 22; ++number)
        rest >> field;
    return field;
}

// Reads the line "btime" of /proc/stat, the boot time in seconds since 1970. Without that line the
// answer is 0, which the caller checks for.
std::time_t bootTime() {
    std::ifstream file("/proc/stat");
    std::string key;
    while (file >> key) {
        if (key == "btime") {
            std::time_t seconds = 0;
            file >> seconds;
            return seconds;
        }
        // Drops the rest of the line, so that the next word read is the first of a line again.
        file.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return 0;
}

class BrowserImporterTest : public testing::Test {
  protected:
    void SetUp() override {
        // If GLib named another folder, leftCopies() would look where no copy is made, and the
        // tests for leftovers would pass without proving anything.
        ASSERT_EQ(fs::path(g_get_tmp_dir()), tempFolder());
        for (const auto& name : leftCopies())
            fs::remove_all(tempFolder() / name);
    }

    // Makes a source without a search, so a test can point at a folder of its choice. Being
    // static, it can be called from the thread of within() without touching the fixture.
    static BrowserImporter::Source source(Kind kind, const fs::path& folder) {
        return {kind == Kind::chromium ? "chrome" : "firefox",
                kind == Kind::chromium ? "Chrome" : "Firefox",
                "",
                kind,
                folder,
                false};
    }

    // GoogleTest makes a new fixture for each test, so this is one instant per test: the times
    // written to a database and the times expected of it start from the same value.
    const Clock::time_point now = Clock::now();
};

// --- Finding the browsers ---

TEST_F(BrowserImporterTest, EachBrowserIsListedOnceWithItsNewestProfileAcrossItsPackages) {
    const fs::path chrome = configHome() / "google-chrome";
    writeFile(chrome / "Default/History", "x");
    writeFile(chrome / "Profile 2/Bookmarks", "{}");
    writeFile(chrome / "Profile 13/Bookmarks", "{}");
    // Within this folder "Profile 2" is the newest, at 24 hours. The Flatpak profile below is one
    // hour old and beats it, so Chrome appears once, with the Flatpak folder.
    age(chrome / "Default/History", 48h);
    age(chrome / "Profile 2/Bookmarks", 24h);
    age(chrome / "Profile 13/Bookmarks", 30h);
    // The Flatpak copy of Chrome was used last.
    const fs::path flatpak = home() / ".var/app/com.google.Chrome/config/google-chrome";
    writeFile(flatpak / "Default/History", "x");
    age(flatpak / "Default/History", 1h);
    // Opera keeps its one profile in its folder itself.
    writeFile(configHome() / "opera/Bookmarks", "{}");
    // Firefox lists its profiles in profiles.ini; the Snap copy is older.
    const fs::path firefox = home() / ".mozilla/firefox";
    writeProfilesIni(firefox, {"old.default", "new.default-release"});
    writeFile(firefox / "old.default/places.sqlite", "x");
    writeFile(firefox / "new.default-release/places.sqlite", "x");
    // The other profile keeps the time at which it was just written, so it beats this one at 72
    // hours and the Snap copy at 24.
    age(firefox / "old.default/places.sqlite", 72h);
    const fs::path snap = home() / "snap/firefox/common/.mozilla/firefox";
    writeProfilesIni(snap, {"snap.default"});
    writeFile(snap / "snap.default/places.sqlite", "x");
    age(snap / "snap.default/places.sqlite", 24h);
    // A profile folder that is not in profiles.ini is not Firefox's.
    writeFile(home() / ".librewolf/stray/places.sqlite", "x");

    const auto found = BrowserImporter::sources();
    std::vector<std::string> listed;
    // Folders are compared relative to the home folder, so the expected text doesn't depend on
    // where the test's home lies.
    for (const auto& source : found)
        listed.push_back(source.id + " " + source.name + " " +
                         std::string(BrowserImporter::rawValue(source.kind)) + " " +
                         source.folder.lexically_relative(home()).string());
    EXPECT_EQ(listed, (std::vector<std::string>{
                          "chrome Chrome chromium .var/app/com.google.Chrome/config/google-chrome/Default",
                          "opera Opera chromium .config/opera",
                          "firefox Firefox firefox .mozilla/firefox/new.default-release",
                      }));
    for (const auto& source : found)
        EXPECT_FALSE(source.needsAccess);
}

TEST_F(BrowserImporterTest, TheNewestProfileIsTheLastWrittenAndTiesKeepTheFirst) {
    const fs::path root = home() / "profiles";
    writeFile(root / "a/Bookmarks", "{}");
    writeFile(root / "a/History", "x");
    writeFile(root / "b/History", "x");
    // This file is never given an older date, so "c" would win if files outside the required list
    // counted.
    writeFile(root / "c/Other", "x");
    const std::vector<std::string> required{"Bookmarks", "History"};
    const std::vector<fs::path> candidates{root / "c", root / "a", root / "b", root / "missing"};

    // "a" counts its newest required file.
    age(root / "a/Bookmarks", 10h);
    // "a" now counts as one hour old and beats "b" at two, although its other file is ten hours
    // old. Moved to three hours below, it loses to "b".
    age(root / "a/History", 1h);
    age(root / "b/History", 2h);
    EXPECT_EQ(BrowserImporter::newestProfile(candidates, required), root / "a");
    age(root / "a/History", 3h);
    EXPECT_EQ(BrowserImporter::newestProfile(candidates, required), root / "b");
    // Equal dates: the candidate met first.
    const auto same = fs::file_time_type::clock::now() - 5h;
    fs::last_write_time(root / "a/Bookmarks", same);
    fs::last_write_time(root / "a/History", same);
    fs::last_write_time(root / "b/History", same);
    EXPECT_EQ(BrowserImporter::newestProfile(candidates, required), root / "a");
    // A folder without a required file is no profile at all, so there is nothing to choose.
    EXPECT_EQ(BrowserImporter::newestProfile({root / "c"}, required), std::nullopt);
}

// --- Reading history ---

TEST_F(BrowserImporterTest, ChromeHistoryWrittenOnlyToTheLogIsRead) {
    const fs::path profile = home() / "chrome/Default";
    // The handle is kept to the end of the test: when the last connection to a database closes,
    // SQLite moves the log into the main file, and the rows would no longer be in the log alone.
    auto db = makeChromiumHistory(profile, {
                                               {"https://a.example/", "A", chromiumTime(now - 1h)},
                                               {"https://b.example/", "B", chromiumTime(now - 2h)},
                                           });
    // The main file alone holds no rows: they are in the "-wal".
    fs::create_directories(home() / "main-only");
    // Copied without its log, the main file must still open and show an empty table. This proves
    // the setup: a reader that passed over the log would find no visits below.
    fs::copy_file(profile / "History", home() / "main-only/History");
    int mainRows = 0;
    ASSERT_TRUE(DatabaseCopy::query(home() / "main-only/History", "SELECT url FROM urls", [&](const auto&) {
        ++mainRows;
        return true;
    }));
    ASSERT_EQ(mainRows, 0);

    // The first flag asks for bookmarks, the second for history.
    const auto result = BrowserImporter::read(source(Kind::chromium, profile), true, true);
    EXPECT_FALSE(result.blocked);
    EXPECT_EQ(urls(result.visits),
              (std::vector<std::string>{"https://a.example/ A", "https://b.example/ B"}));
    ASSERT_EQ(result.visits.size(), 2u);
    // The database holds whole microseconds, so a small loss against the clock's own value is
    // allowed.
    EXPECT_LT(std::chrono::abs(result.visits[0].date - (now - 1h)), 1ms);
    EXPECT_NE(result.visits[0].id, result.visits[1].id);
    // A profile without "Bookmarks" has no bookmarks and is not blocked.
    EXPECT_TRUE(result.bookmarks.empty());
}

TEST_F(BrowserImporterTest, FirefoxHistoryAndBookmarksWrittenOnlyToTheLogAreRead) {
    const fs::path profile = home() / "firefox/x.default";
    // Firefox keeps visits and bookmarks in one database, so the handle holds a single log open
    // from which both lists must come.
    auto db = makeFirefoxPlaces(profile, {{"https://news.example/", "News", firefoxTime(now - 3h)}},
                                {{"https://mark.example/", "Marked", {}}});
    const auto result = BrowserImporter::read(source(Kind::firefox, profile), true, true);
    EXPECT_EQ(urls(result.visits), std::vector<std::string>{"https://news.example/ News"});
    ASSERT_EQ(result.visits.size(), 1u);
    EXPECT_LT(std::chrono::abs(result.visits[0].date - (now - 3h)), 1ms);
    EXPECT_EQ(urls(result.bookmarks), std::vector<std::string>{"https://mark.example/ Marked"});
}

TEST_F(BrowserImporterTest, HistoryKeepsOnlyShownVisitsStrictlyAfterTheCutOffNewestFirst) {
    // The same instant is passed to the read below. Only then do the two cut-offs agree to the
    // microsecond, and a row on the edge can be told from one just after it.
    const auto cutOff = chromiumTime(Dates::thirtyDaysBefore(now));
    const fs::path profile = home() / "chrome/Default";
    // Times are in microseconds, so 3600000000 is one hour. "Old" lies an hour before the cut-off
    // and "Edge" exactly on it, and both are dropped; "Mid", one microsecond later, stays.
    // "Hidden" is recent, but the 1 at its end hides it. "New" is written last and expected first,
    // which shows that the result is sorted.
    auto db =
        makeChromiumHistory(profile, {
                                         {"https://old.example/", "Old", cutOff - 3600000000},
                                         {"https://edge.example/", "Edge", cutOff},
                                         {"https://hidden.example/", "Hidden", chromiumTime(now - 1h), 1},
                                         {"https://mid.example/", "Mid", cutOff + 1},
                                         {"https://new.example/", "New", chromiumTime(now - 1min)},
                                     });
    const auto visits = BrowserImporter::read(source(Kind::chromium, profile), false, true, now).visits;
    EXPECT_EQ(urls(visits),
              (std::vector<std::string>{"https://new.example/ New", "https://mid.example/ Mid"}));

    const fs::path firefox = home() / "firefox/x.default";
    const auto firefoxCutOff = firefoxTime(Dates::thirtyDaysBefore(now));
    auto places = makeFirefoxPlaces(firefox, {
                                                 {"https://edge.example/", "Edge", firefoxCutOff},
                                                 {"https://in.example/", "In", firefoxCutOff + 1},
                                             });
    EXPECT_EQ(urls(BrowserImporter::read(source(Kind::firefox, firefox), false, true, now).visits),
              std::vector<std::string>{"https://in.example/ In"});
}

TEST_F(BrowserImporterTest, OnlyWebAddressesAreReadAndEmptyTitlesBecomeTheHost) {
    // Each row is a microsecond older than the one before it, so newest first is also the order of
    // writing, and the results can be checked by index.
    const auto t = chromiumTime(now - 1h);
    const fs::path profile = home() / "chrome/Default";
    auto db = makeChromiumHistory(profile, {
                                               {"HTTPS://Caps.Example/path", "Caps", t},
                                               {"http://plain.example/", "", t - 1},
                                               {"about:blank", "Blank", t - 2},
                                               {"file:///etc/passwd", "File", t - 3},
                                               {"chrome://settings/", "Settings", t - 4},
                                               {"javascript:alert(1)", "Script", t - 5},
                                               {"not a url", "Text", t - 6},
                                               {"https://xn--bcher-kva.example/", "", t - 7},
                                           });
    const auto visits = BrowserImporter::read(source(Kind::chromium, profile), false, true).visits;
    // Three of the eight rows remain: the two with an https address, one of them in capitals, and
    // the one with http.
    ASSERT_EQ(visits.size(), 3u);
    EXPECT_EQ(visits[0].url.scheme(), "https");
    EXPECT_EQ(visits[0].title, "Caps");
    EXPECT_EQ(visits[1].title, "plain.example");
    // The host used as a title stays in its encoded form, as it stands in the address.
    EXPECT_EQ(visits[2].title, "xn--bcher-kva.example");
}

TEST_F(BrowserImporterTest, ATimeBeyondWhatADateHoldsSkipsOnlyThatVisit) {
    const fs::path chrome = home() / "chrome/Default";
    // The largest number lies after the cut-off, so comparing times doesn't drop this row. The
    // conversion to a date has to refuse it, and without losing the row next to it.
    auto chromeDB = makeChromiumHistory(chrome, {
                                                    {"https://huge.example/", "Huge", INT64_MAX},
                                                    {"https://fine.example/", "Fine", chromiumTime(now - 1h)},
                                                });
    EXPECT_EQ(urls(BrowserImporter::read(source(Kind::chromium, chrome), false, true).visits),
              std::vector<std::string>{"https://fine.example/ Fine"});

    const fs::path firefox = home() / "firefox/x.default";
    auto firefoxDB = makeFirefoxPlaces(firefox, {
                                                    {"https://huge.example/", "Huge", INT64_MAX / 2},
                                                    {"https://fine.example/", "Fine", firefoxTime(now - 1h)},
                                                });
    EXPECT_EQ(urls(BrowserImporter::read(source(Kind::firefox, firefox), false, true).visits),
              std::vector<std::string>{"https://fine.example/ Fine"});

    EXPECT_EQ(BrowserImporter::historyDate(Kind::chromium, INT64_MAX), std::nullopt);
    EXPECT_EQ(BrowserImporter::historyDate(Kind::firefox, INT64_MIN), std::nullopt);
    // Zero is a real time for Firefox, the start of 1970, and isn't taken for a missing one.
    EXPECT_TRUE(BrowserImporter::historyDate(Kind::firefox, 0).has_value());
}

// --- Firefox bookmarks ---

TEST_F(BrowserImporterTest, ATaggedFirefoxBookmarkKeepsItsTitle) {
    const fs::path profile = home() / "firefox/x.default";
    // The two tags must neither add entries nor change the title. An address bookmarked twice
    // stays twice, and an empty title becomes the host.
    auto db = makeFirefoxPlaces(profile, {},
                                {
                                    {"https://tagged.example/", "Tagged page", {"work", "later"}},
                                    {"https://same.example/", "First", {}},
                                    {"https://same.example/", "Second", {}},
                                    {"https://untitled.example/a", "", {}},
                                });
    const auto result = BrowserImporter::read(source(Kind::firefox, profile), true, false);
    auto pairs = urls(result.bookmarks);
    // Sorted before comparing, because this test asks for no particular order.
    std::sort(pairs.begin(), pairs.end());
    EXPECT_EQ(pairs, (std::vector<std::string>{
                         "https://same.example/ First",
                         "https://same.example/ Second",
                         "https://tagged.example/ Tagged page",
                         "https://untitled.example/a untitled.example",
                     }));
    EXPECT_TRUE(result.visits.empty());
}

// --- Chromium bookmarks ---

TEST_F(BrowserImporterTest, ChromeBookmarksAreWalkedDepthFirstAFolderBeforeItsChildren) {
    const fs::path profile = home() / "chrome/Default";
    // The bar's bookmarks come first in the result although the file names "other" first. "Both"
    // is a bookmark with children: it is listed itself, then its child, whose missing name becomes
    // its address, while the empty name of the deep one stays empty. A number among the children
    // makes the whole of that list drop out, so the skipped address doesn't appear; nor do the
    // blank page and the entry without a type.
    writeFile(profile / "Bookmarks", R"({"roots": {
        "other": {"type": "folder", "children": [{"type": "url", "url": "https://other.example/", "name": "O"}]},
        "bookmark_bar": {"type": "folder", "children": [
            {"type": "url", "url": "https://one.example/", "name": "One"},
            {"type": "folder", "children": [
                {"type": "url", "url": "https://deep.example/", "name": ""},
                {"type": "url", "url": "about:blank", "name": "Blank"}]},
            {"type": "url", "url": "https://both.example/", "name": "Both",
             "children": [{"type": "url", "url": "https://child.example/"}]},
            {"type": "folder", "children": [{"type": "url", "url": "https://skipped.example/"}, 3]},
            {"url": "https://untyped.example/"}]}}})");
    EXPECT_EQ(urls(BrowserImporter::read(source(Kind::chromium, profile), true, false).bookmarks),
              (std::vector<std::string>{
                  "https://one.example/ One",
                  "https://deep.example/ ",
                  "https://both.example/ Both",
                  "https://child.example/ https://child.example/",
                  "https://other.example/ O",
              }));
    // A root that is not a folder is passed over; a file that is not a
    // bookmarks file at all is no list of bookmarks.
    writeFile(profile / "Bookmarks", "{\"roots\": {\"other\": 1}}");
    // An empty list, not nullopt: the file has its roots, there is just nothing to read in them.
    EXPECT_EQ(BrowserImporter::chromiumBookmarks(profile / "Bookmarks"),
              std::vector<BrowserImporter::Pair>{});
    for (const char* broken : {"", "[]", "{}", "{\"roots\": []}", "{\"roots\""}) {
        // These fail in different ways: no text, an array on the outside, no roots, roots that are
        // an array, and text that breaks off.
        writeFile(profile / "Bookmarks", broken);
        EXPECT_EQ(BrowserImporter::chromiumBookmarks(profile / "Bookmarks"), std::nullopt) << broken;
    }
}

TEST_F(BrowserImporterTest, DeeplyNestedFoldersAreReadWithoutRunningOutOfStack) {
    // Each folder nests an object and an array, so the text is about 400000 levels deep. On a
    // usual 8 MiB stack that leaves some 20 bytes a level, too little for a function that calls
    // itself, be it to parse, to walk or to free the tree.
    constexpr int depth = 200000;
    std::string text = R"({"roots": {"bookmark_bar": )";
    for (int i = 0; i < depth; ++i)
        text += R"({"type": "folder", "children": [)";
    text += R"({"type": "url", "url": "https://bottom.example/", "name": "Bottom"})";
    for (int i = 0; i < depth; ++i)
        text += "]}";
    text += "}}";
    const fs::path file = home() / "chrome/Default/Bookmarks";
    writeFile(file, text);
    // A refused file becomes an empty list here, so the comparison fails with a readable message
    // instead of reaching into an empty optional.
    EXPECT_EQ(urls(BrowserImporter::chromiumBookmarks(file).value_or(std::vector<BrowserImporter::Pair>{})),
              std::vector<std::string>{"https://bottom.example/ Bottom"});
}

// --- Failures ---

TEST_F(BrowserImporterTest, AHistoryThatGivesNoBytesBlocksTheWholeRead) {
    const fs::path profile = home() / "chrome/Default";
    writeFile(profile / "Bookmarks", R"({"roots": {"other": {"type": "url", "url": "https://a.example/"}}})");
    const fs::path history = profile / "History";
    const std::vector<std::pair<const char*, std::function<void()>>> cases{
        {"an empty file", [&] { writeFile(history, ""); }},
        {"a folder", [&] { fs::create_directories(history); }},
        // Opening a pipe for reading would wait for a writer forever.
        {"a pipe", [&] { ASSERT_EQ(mkfifo(history.c_str(), 0600), 0); }},
    };
    // What stood there before is removed first, or a new pipe or folder would meet the old one
    // under the same name.
    for (const auto& [what, make] : cases) {
        fs::remove_all(history);
        make();
        // History isn't asked for, yet an unusable history file still blocks the read, and the
        // bookmarks, which are readable, are held back with it.
        const auto result = BrowserImporter::read(source(Kind::chromium, profile), true, false);
        EXPECT_TRUE(result.blocked) << what;
        EXPECT_TRUE(result.bookmarks.empty()) << what;
        EXPECT_TRUE(result.visits.empty()) << what;
    }
    fs::remove_all(history);
    // No history file at all blocks nothing. The root here is a bookmark itself and not a folder,
    // and counts as one.
    EXPECT_EQ(BrowserImporter::read(source(Kind::chromium, profile), true, false).bookmarks.size(), 1u);
}

TEST_F(BrowserImporterTest, ADatabaseWhoseTableIsAViewGivesNothing) {
    // A crafted file could make the table a view over functions of its own
    // choosing; views are not run.
    const fs::path profile = home() / "chrome/Default";
    {
        // The inner scope closes the database before it is read. The row behind the view is recent
        // and not hidden, so it would turn up among the visits if the view were run.
        BrowserDatabase db(profile / "History");
        db.exec(
            "CREATE TABLE real_urls(url, title, last_visit_time, hidden);"
            "INSERT INTO real_urls VALUES('https://a.example/', 'A', " +
            std::to_string(chromiumTime(now)) +
            ", 0);"
            "CREATE VIEW urls AS SELECT * FROM real_urls;");
    }
    const auto result = BrowserImporter::read(source(Kind::chromium, profile), true, true);
    EXPECT_FALSE(result.blocked);
    EXPECT_TRUE(result.visits.empty());
}

TEST_F(BrowserImporterTest, NoPrivateCopyIsLeftBehindOnAnyRoad) {
    // Two reads succeed, one meets a file that is no database, and two find no database at all.
    // The folder is looked at once, after the last of them, so a copy left by any of the five
    // shows up.
    const fs::path chrome = home() / "chrome/Default";
    auto chromeDB = makeChromiumHistory(chrome, {{"https://a.example/", "A", chromiumTime(now - 1h)}});
    const fs::path firefox = home() / "firefox/x.default";
    auto firefoxDB = makeFirefoxPlaces(firefox, {{"https://b.example/", "B", firefoxTime(now - 1h)}},
                                       {{"https://c.example/", "C", {"tag"}}});
    const fs::path broken = home() / "broken/Default";
    writeFile(broken / "History", "this is not a database");
    const fs::path missing = home() / "missing/Default";
    writeFile(missing / "Bookmarks", "{}");

    EXPECT_EQ(BrowserImporter::read(source(Kind::chromium, chrome), true, true).visits.size(), 1u);
    EXPECT_EQ(BrowserImporter::read(source(Kind::firefox, firefox), true, true).bookmarks.size(), 1u);
    EXPECT_TRUE(BrowserImporter::read(source(Kind::chromium, broken), true, true).visits.empty());
    EXPECT_TRUE(BrowserImporter::read(source(Kind::chromium, missing), true, true).visits.empty());
    EXPECT_TRUE(BrowserImporter::read(source(Kind::firefox, missing), true, true).visits.empty());
    EXPECT_EQ(leftCopies(), std::vector<std::string>{});
}

TEST_F(BrowserImporterTest, TheCopyFolderIsOnlyForThisAccountWhileItStands) {
    const fs::path chrome = home() / "chrome/Default";
    auto db = makeChromiumHistory(chrome, {{"https://a.example/", "A", chromiumTime(now - 1h)}});
    std::vector<std::string> seen;
    // The folder is listed from inside the row callback, the one moment at which the copy is sure
    // to stand. There is a single row, so it is listed once.
    ASSERT_TRUE(DatabaseCopy::query(chrome / "History", "SELECT url FROM urls", [&](const auto&) {
        for (const auto& entry : fs::directory_iterator(tempFolder())) {
            struct stat info {};
            stat(entry.path().c_str(), &info);
            char mode[8];
            // The mask keeps the permission bits and drops the file type; 700 leaves the folder to
            // its owner alone.
            std::snprintf(mode, sizeof mode, "%o", info.st_mode & 07777);
            // The first 11 characters are "OrvoImport-"; what follows differs from run to run.
            seen.push_back(entry.path().filename().string().substr(0, 11) + " " + mode);
            for (const auto& file : fs::directory_iterator(entry.path()))
                seen.push_back(file.path().filename().string());
        }
        return true;
    }));
    // The folder's entry was added first and stays in front; the files after it come in no set
    // order, so they are sorted.
    std::sort(seen.begin() + 1, seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"OrvoImport- 700", "History", "History-shm", "History-wal"}));
    EXPECT_EQ(leftCopies(), std::vector<std::string>{});
}

// --- Exported bookmarks files ---

TEST_F(BrowserImporterTest, AnExportedFileGivesItsWebAnchorsInFileOrder) {
    const fs::path file = home() / "bookmarks.html";
    // Entities in titles are decoded, while addresses are kept as written. An empty title becomes
    // the address, and a repeated address is listed again. Anchors with markup inside them, with
    // an address in single quotes or in none, or with one that isn't a web address are passed
    // over.
    writeFile(file,
              "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n"
              "<DT><A HREF=\"https://one.example/\" ADD_DATE=\"1\">One &amp; two &lt;3</A>\n"
              "<DT><a href=\"https://lower.example/?a=1&amp;b=2\">lower</a>\n"
              "<DT><A HREF=\"https://empty.example/x\"></A>\n"
              "<DT><A HREF=\"https://bold.example/\"><b>Bold</b></A>\n"
              "<DT><A HREF='https://single.example/'>Single</A>\n"
              "<DT><A HREF=https://bare.example/>Bare</A>\n"
              "<DT><A HREF=\"mailto:me@example.com\">Mail</A>\n"
              "<DT><A HREF=\"file:///tmp/x\">File</A>\n"
              "<DT><A HREF=\"not a url\">Text</A>\n"
              "<DT><A HREF=\"https://one.example/\">Again</A>\n"
              "<DT><A HREF=\"https://unicode.example/\">Café ✓</A>\n");
    EXPECT_EQ(urls(BrowserImporter::readHTML(file).value_or(std::vector<BrowserImporter::Pair>{})),
              (std::vector<std::string>{
                  "https://one.example/ One & two <3",
                  "https://lower.example/?a=1&amp;b=2 lower",
                  "https://empty.example/x https://empty.example/x",
                  "https://one.example/ Again",
                  "https://unicode.example/ Café ✓",
              }));
    writeFile(file, "<A HREF=\"https://a.example/\">\xff\xfe</A>");
    // A file that can't be read as text gives nullopt, like one that is absent; a readable file
    // without anchors gives an empty list.
    EXPECT_EQ(BrowserImporter::readHTML(file), std::nullopt) << "not UTF-8";
    EXPECT_EQ(BrowserImporter::readHTML(home() / "absent.html"), std::nullopt);
    writeFile(file, "<p>No anchors here</p>");
    EXPECT_EQ(BrowserImporter::readHTML(file), std::vector<BrowserImporter::Pair>{});
}

TEST_F(BrowserImporterTest, ABigExportedFileIsReadWhole) {
    std::string text;
    constexpr int count = 50000;
    // A line is about 264 bytes long, so the file comes to some 13 MB. It has to stay under the
    // limit for exported files, or it would be refused instead of read.
    for (int i = 0; i < count; ++i)
        text += "<DT><A HREF=\"https://site" + std::to_string(i) + ".example/\" ICON=\"" +
                std::string(200, 'x') + "\">Site " + std::to_string(i) + "</A>\n";
    const fs::path file = home() / "big.html";
    writeFile(file, text);
    const auto pairs = BrowserImporter::readHTML(file).value_or(std::vector<BrowserImporter::Pair>{});
    ASSERT_EQ(pairs.size(), static_cast<std::size_t>(count));
    // The last title shows that the end of the file was reached; the count shows that nothing was
    // lost on the way.
    EXPECT_EQ(pairs.back().second, "Site 49999");
}

// --- Files that can't be read ---

TEST_F(BrowserImporterTest, BookmarksThatCantBeReadAreReportedAndTheReadEnds) {
    const fs::path profile = home() / "chrome/Default";
    auto history =
        makeChromiumHistory(profile, {{"https://visit.example/", "Visit", chromiumTime(now - 1h)}});
    const fs::path file = profile / "Bookmarks";
    // The texts added below are files of ordinary size that fail for what they hold: a bad byte, a
    // number out of range, a missing last brace, no roots. The first three name a complete
    // bookmark before the damage, and it must not be returned either.
    auto cases = hostileFiles(BrowserImporter::bookmarksFileLimit);
    for (const char* text : {
             // One bad byte: not UTF-8.
             "{\"roots\": {\"other\": {\"type\": \"url\", \"url\": \"https://a.example/\", \"name\": "
             "\"\xff\"}}}",
             // A number beyond what a double holds.
             "{\"roots\": {\"other\": {\"type\": \"url\", \"url\": \"https://a.example/\"}}, \"version\": "
             "1e400}",
             "{\"roots\": {\"other\": {\"type\": \"url\", \"url\": \"https://a.example/\"}}",
             "{\"checksum\": \"0\"}",
         })
        cases.push_back({text, [text](const fs::path& at) { writeFile(at, text); }});
    for (const auto& [what, make] : cases) {
        fs::remove_all(file);
        make(file);
        // The folder is captured by value, since the thread may still be running after the test
        // has given up on it.
        const auto result = within(
            [this, profile] { return BrowserImporter::read(source(Kind::chromium, profile), true, true); });
        ASSERT_TRUE(result) << what << ": the read did not end";
        EXPECT_FALSE(result->blocked) << what;
        EXPECT_TRUE(result->bookmarksUnreadable) << what;
        EXPECT_TRUE(result->bookmarks.empty()) << what;
        // Damage to the bookmarks stays with them: the visits from the same profile are still
        // read.
        EXPECT_FALSE(result->historyUnreadable) << what;
        EXPECT_EQ(urls(result->visits), std::vector<std::string>{"https://visit.example/ Visit"}) << what;
    }
    // No file at all is no damage.
    fs::remove_all(file);
    const auto missing = BrowserImporter::read(source(Kind::chromium, profile), true, true);
    EXPECT_FALSE(missing.bookmarksUnreadable);
    EXPECT_EQ(missing.visits.size(), 1u);
}

TEST_F(BrowserImporterTest, HistoryThatCantBeReadIsReportedAndLeavesNoCopy) {
    const fs::path profile = home() / "chrome/Default";
    const fs::path file = profile / "History";
    writeFile(profile / "Bookmarks",
              R"({"roots": {"other": {"type": "url", "url": "https://mark.example/", "name": "M"}}})");
    const std::vector<Hostile> cases{
        {"not a database", [](const fs::path& at) { writeFile(at, "this is not a database, just text"); }},
        {"a database whose table pages are damaged",
         [](const fs::path& at) {
             {
                 std::vector<HistoryRow> rows;
                 for (int i = 0; i < 200; ++i)
                     rows.push_back({"https://page" + std::to_string(i) + ".example/", std::string(100, 't'),
                                     chromiumTime(Clock::now() - 1h)});
                 auto db = makeChromiumHistory(at.parent_path(), rows);
                 // Moves the rows from the log into the main file, where the damage will be done.
                 // The log and its index are then deleted, or the reader could take whole pages
                 // from the log.
                 db->checkpoint();
             }
             fs::remove(fs::path(at) += "-wal");
             fs::remove(fs::path(at) += "-shm");
             // The schema on the first page stays; the table's pages after it are overwritten.
             std::fstream bytes(at, std::ios::in | std::ios::out | std::ios::binary);
             // With SQLite's usual pages of 4096 bytes this is the start of the second page, and
             // the 8192 bytes overwrite that one and the next. The 200 rows, each with a title of
             // 100 characters, take more room than that, so the damage falls within the file.
             bytes.seekp(4096);
             const std::string junk(8192, '\x5a');
             bytes.write(junk.data(), static_cast<std::streamsize>(junk.size()));
         }},
        {"a database larger than any copy",
         [](const fs::path& at) {
             // The length is given because the header ends in a zero byte, at which the string
             // would otherwise stop. The file thus begins like a real database, and its size is
             // what rules it out.
             writeFile(at, std::string("SQLite format 3\0", 16));
             fs::resize_file(at, DatabaseCopy::sizeLimit + 1);
         }},
    };
    for (const auto& [what, make] : cases) {
        // The companions go too, or a log left by one case would be joined to the next case's
        // file. The suffix is appended with += because / would make it a name inside a folder.
        for (const char* suffix : {"", "-wal", "-shm"})
            fs::remove_all(fs::path(file) += suffix);
        make(file);
        const auto result = within(
            [this, profile] { return BrowserImporter::read(source(Kind::chromium, profile), true, true); });
        ASSERT_TRUE(result) << what << ": the read did not end";
        EXPECT_FALSE(result->blocked) << what;
        EXPECT_TRUE(result->historyUnreadable) << what;
        EXPECT_TRUE(result->visits.empty()) << what;
        EXPECT_FALSE(result->bookmarksUnreadable) << what;
        EXPECT_EQ(result->bookmarks.size(), 1u) << what;
        // A failed read has to clean up after itself just as a good one does.
        EXPECT_EQ(leftCopies(), std::vector<std::string>{}) << what;
    }

    // Firefox keeps both in one database.
    const fs::path firefox = home() / "firefox/x.default";
    writeFile(firefox / "places.sqlite", "this is not a database, just text");
    const auto both = BrowserImporter::read(source(Kind::firefox, firefox), true, true);
    // One damaged database makes both lists unreadable, where Chrome's two files fail apart from
    // each other.
    EXPECT_TRUE(both.bookmarksUnreadable);
    EXPECT_TRUE(both.historyUnreadable);
}

TEST_F(BrowserImporterTest, ExportedFilesThatCantBeReadGiveNoListAndTheReadEnds) {
    const fs::path file = home() / "exported.html";
    for (const auto& [what, make] : hostileFiles(BrowserImporter::exportedFileLimit)) {
        fs::remove_all(file);
        make(file);
        const auto pairs = within([file] { return BrowserImporter::readHTML(file); });
        ASSERT_TRUE(pairs) << what << ": the read did not end";
        // The assertion before this looked at the outer optional, whether the read ended; this one
        // looks at the inner, which must hold no list.
        EXPECT_EQ(*pairs, std::nullopt) << what;
    }
}

TEST_F(BrowserImporterTest, AListOfProfilesThatCantBeReadIsReportedAndTheScanEnds) {
    writeFile(configHome() / "google-chrome/Default/Bookmarks", "{}");
    const fs::path firefox = home() / ".mozilla/firefox";
    // The profile itself is in its place, so that Firefox is missing from the result can only come
    // from its list.
    writeFile(firefox / "x.default/places.sqlite", "x");
    const fs::path list = firefox / "profiles.ini";
    auto cases = hostileFiles(BrowserImporter::profilesFileLimit);
    cases.push_back(
        {"not a list of profiles", [](const fs::path& at) { writeFile(at, "[Profile0\nPath=x.default\n"); }});
    for (const auto& [what, make] : cases) {
        fs::remove_all(list);
        make(list);
        const auto scan = within([] { return BrowserImporter::scan(); });
        ASSERT_TRUE(scan) << what << ": the scan did not end";
        // The browser is reported by its display name, and Chrome, whose folder is fine, is still
        // found.
        EXPECT_EQ(scan->unreadable, std::vector<std::string>{"Firefox"}) << what;
        ASSERT_EQ(scan->sources.size(), 1u) << what;
        EXPECT_EQ(scan->sources[0].id, "chrome") << what;
    }
    fs::remove_all(list);
    writeProfilesIni(firefox, {"x.default"});
    // With a good list in the same place both browsers are found, so it was the list alone that
    // kept Firefox out.
    const auto scan = BrowserImporter::scan();
    EXPECT_TRUE(scan.unreadable.empty());
    EXPECT_EQ(scan.sources.size(), 2u);
}

// --- Copies left by an import that was killed ---

TEST_F(BrowserImporterTest, LeftoverCopiesOfProcessesThatAreGoneAreRemovedAndNoOthers) {
    // The stem names the process by its id and its start time. The id alone wouldn't do, because
    // the system gives it out again after a process ends.
    const std::string ours = DatabaseCopy::folderStem();
    EXPECT_EQ(ours,
              "OrvoImport-" + std::to_string(getpid()) + "-" + startTicks(std::to_string(getpid())) + "-");
    const std::time_t now = std::time(nullptr);
    const std::time_t boot = bootTime();
    ASSERT_GT(boot, 0);
    // Process 1 runs as long as the system does, which makes it a living owner other than this
    // test.
    const std::string firstTicks = startTicks("1");
    ASSERT_FALSE(firstTicks.empty()) << "process 1 is not visible";
    // `held`: a folder a running process holds, as a PrivateFolder does,
    // whose name alone would let it go (one of another process namespace).
    enum class Made { folder, held, file, link };
    struct Case {
        std::string name;
        Made made;
        std::time_t modified;
        bool removed;
    };
    // The second case has this process's id with a start of 1, which isn't its real start, so its
    // owner is gone; the one made from our own stem has both right and stays. An old form without
    // a process is judged by its date: an hour before the boot it goes, a second after it stays.
    // Names that don't fit the pattern, plain files and links are left alone.
    const std::vector<Case> cases{
        // No process can have an id this large.
        {"OrvoImport-999999999-4242-aaaaaa", Made::folder, now - 3600, true},
        // An earlier process that had this process's id.
        {"OrvoImport-" + std::to_string(getpid()) + "-1-bbbbbb", Made::folder, now - 3600, true},
        // Made before the boot, in the form that named no process.
        {"OrvoImport-cccccc", Made::folder, boot - 3600, true},
        {ours + "dddddd", Made::folder, now - 3600, false},
        {"OrvoImport-1-" + firstTicks + "-eeeeee", Made::folder, now - 3600, false},
        // Left a moment ago by a process killed just before this one started.
        {"OrvoImport-999999999-4242-ffffff", Made::folder, now, true},
        {"OrvoImport-999999999-4242-llllll", Made::held, now - 3600, false},
        {"OrvoImport-gggggg", Made::folder, boot + 1, false},
        {"OrvoImport-999999999-4242-hhhhhh", Made::file, now - 3600, false},
        {"OrvoImport-999999999-4242-iiiiii", Made::link, now - 3600, false},
        {"OrvoImport-init-4242-jjjjjj", Made::folder, now - 3600, false},
        {"OtherProgram-999999999-4242-kkkkkk", Made::folder, now - 3600, false},
    };
    const fs::path target = home() / "linked-folder";
    writeFile(target / "History", "kept");
    std::vector<int> locks;
    for (const auto& c : cases) {
        const fs::path path = tempFolder() / c.name;
        if (c.made == Made::folder || c.made == Made::held)
            writeFile(path / "History", "a copy");
        else if (c.made == Made::file)
            writeFile(path, "a file");
        else
            fs::create_directory_symlink(target, path);
        if (c.made == Made::held) {
            // The lock lasts as long as this descriptor is open, so it is kept until the removal
            // is over. A flock belongs to one opening of the folder, so it also holds against
            // another opening in this same process.
            locks.push_back(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            ASSERT_EQ(flock(locks.back(), LOCK_EX | LOCK_NB), 0);
        }
        // The date is set last, since writing a file into a folder renews the folder's own.
        setModified(path, c.modified);
    }

    // Four of the cases are marked as removed: those ending in a, b, c and f.
    EXPECT_EQ(DatabaseCopy::removeLeftovers(), 4);
    // The status of the link itself is asked for; a plain check would follow it and tell about its
    // target.
    for (const auto& c : cases)
        EXPECT_EQ(!fs::exists(fs::symlink_status(tempFolder() / c.name)), c.removed) << c.name;
    for (const int lock : locks)
        close(lock);
    // The removal must not have reached through the link and emptied the folder it points to.
    EXPECT_TRUE(fs::exists(target / "History"));
}

// Kinds survive the way to text and back. Other text gives nullopt, and a capital letter is enough
// to make it other text.
TEST(BrowserImporterKindTest, KindsReadBackFromTheirRawText) {
    for (auto kind : {Kind::chromium, Kind::firefox})
        EXPECT_EQ(BrowserImporter::kind(BrowserImporter::rawValue(kind)), kind);
    EXPECT_EQ(BrowserImporter::kind("safari"), std::nullopt);
    EXPECT_EQ(BrowserImporter::kind("Chromium"), std::nullopt);
}

}  // namespace
