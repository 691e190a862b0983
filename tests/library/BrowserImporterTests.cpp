#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "library/BrowserProfiles.h"
#include "platform/DatabaseCopy.h"
#include "platform/Dates.h"

using namespace orvo;
using namespace orvo::test;
using namespace std::chrono_literals;

namespace {

using Kind = BrowserImporter::Kind;

// The private copies go into a temporary folder of this test's own, so a
// folder left behind can be told from another program's.
fs::path tempFolder() {
    static const fs::path folder = [] {
        fs::path path = home() / "run" / "tmp";
        fs::create_directories(path);
        g_setenv("TMPDIR", path.c_str(), TRUE);
        return path;
    }();
    return folder;
}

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

class BrowserImporterTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(fs::path(g_get_tmp_dir()), tempFolder());
        for (const auto& name : leftCopies())
            fs::remove_all(tempFolder() / name);
    }

    static BrowserImporter::Source source(Kind kind, const fs::path& folder) {
        return {kind == Kind::chromium ? "chrome" : "firefox",
                kind == Kind::chromium ? "Chrome" : "Firefox",
                "",
                kind,
                folder,
                false};
    }

    const Clock::time_point now = Clock::now();
};

// --- Finding the browsers ---

TEST_F(BrowserImporterTest, EachBrowserIsListedOnceWithItsNewestProfileAcrossItsPackages) {
    const fs::path chrome = configHome() / "google-chrome";
    writeFile(chrome / "Default/History", "x");
    writeFile(chrome / "Profile 2/Bookmarks", "{}");
    writeFile(chrome / "Profile 13/Bookmarks", "{}");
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
    age(firefox / "old.default/places.sqlite", 72h);
    const fs::path snap = home() / "snap/firefox/common/.mozilla/firefox";
    writeProfilesIni(snap, {"snap.default"});
    writeFile(snap / "snap.default/places.sqlite", "x");
    age(snap / "snap.default/places.sqlite", 24h);
    // A profile folder that is not in profiles.ini is not Firefox's.
    writeFile(home() / ".librewolf/stray/places.sqlite", "x");

    const auto found = BrowserImporter::sources();
    std::vector<std::string> listed;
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
    writeFile(root / "c/Other", "x");
    const std::vector<std::string> required{"Bookmarks", "History"};
    const std::vector<fs::path> candidates{root / "c", root / "a", root / "b", root / "missing"};

    // "a" counts its newest required file.
    age(root / "a/Bookmarks", 10h);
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
    EXPECT_EQ(BrowserImporter::newestProfile({root / "c"}, required), std::nullopt);
}

// --- Reading history ---

TEST_F(BrowserImporterTest, ChromeHistoryWrittenOnlyToTheLogIsRead) {
    const fs::path profile = home() / "chrome/Default";
    auto db = makeChromiumHistory(profile, {
                                               {"https://a.example/", "A", chromiumTime(now - 1h)},
                                               {"https://b.example/", "B", chromiumTime(now - 2h)},
                                           });
    // The main file alone holds no rows: they are in the "-wal".
    fs::create_directories(home() / "main-only");
    fs::copy_file(profile / "History", home() / "main-only/History");
    int mainRows = 0;
    ASSERT_TRUE(DatabaseCopy::query(home() / "main-only/History", "SELECT url FROM urls", [&](const auto&) {
        ++mainRows;
        return true;
    }));
    ASSERT_EQ(mainRows, 0);

    const auto result = BrowserImporter::read(source(Kind::chromium, profile), true, true);
    EXPECT_FALSE(result.blocked);
    EXPECT_EQ(urls(result.visits),
              (std::vector<std::string>{"https://a.example/ A", "https://b.example/ B"}));
    ASSERT_EQ(result.visits.size(), 2u);
    EXPECT_LT(std::chrono::abs(result.visits[0].date - (now - 1h)), 1ms);
    EXPECT_NE(result.visits[0].id, result.visits[1].id);
    // A profile without "Bookmarks" has no bookmarks and is not blocked.
    EXPECT_TRUE(result.bookmarks.empty());
}

TEST_F(BrowserImporterTest, FirefoxHistoryAndBookmarksWrittenOnlyToTheLogAreRead) {
    const fs::path profile = home() / "firefox/x.default";
    auto db = makeFirefoxPlaces(profile, {{"https://news.example/", "News", firefoxTime(now - 3h)}},
                                {{"https://mark.example/", "Marked", {}}});
    const auto result = BrowserImporter::read(source(Kind::firefox, profile), true, true);
    EXPECT_EQ(urls(result.visits), std::vector<std::string>{"https://news.example/ News"});
    ASSERT_EQ(result.visits.size(), 1u);
    EXPECT_LT(std::chrono::abs(result.visits[0].date - (now - 3h)), 1ms);
    EXPECT_EQ(urls(result.bookmarks), std::vector<std::string>{"https://mark.example/ Marked"});
}

TEST_F(BrowserImporterTest, HistoryKeepsOnlyShownVisitsStrictlyAfterTheCutOffNewestFirst) {
    const auto cutOff = chromiumTime(Dates::thirtyDaysBefore(now));
    const fs::path profile = home() / "chrome/Default";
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
    ASSERT_EQ(visits.size(), 3u);
    EXPECT_EQ(visits[0].url.scheme(), "https");
    EXPECT_EQ(visits[0].title, "Caps");
    EXPECT_EQ(visits[1].title, "plain.example");
    EXPECT_EQ(visits[2].title, "xn--bcher-kva.example");
}

TEST_F(BrowserImporterTest, ATimeBeyondWhatADateHoldsSkipsOnlyThatVisit) {
    const fs::path chrome = home() / "chrome/Default";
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
    EXPECT_TRUE(BrowserImporter::historyDate(Kind::firefox, 0).has_value());
}

// --- Firefox bookmarks ---

TEST_F(BrowserImporterTest, ATaggedFirefoxBookmarkKeepsItsTitle) {
    const fs::path profile = home() / "firefox/x.default";
    auto db = makeFirefoxPlaces(profile, {},
                                {
                                    {"https://tagged.example/", "Tagged page", {"work", "later"}},
                                    {"https://same.example/", "First", {}},
                                    {"https://same.example/", "Second", {}},
                                    {"https://untitled.example/a", "", {}},
                                });
    const auto result = BrowserImporter::read(source(Kind::firefox, profile), true, false);
    auto pairs = urls(result.bookmarks);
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
    for (const char* broken : {"", "[]", "{\"roots\": []}", "{\"roots\": {\"other\": 1}}", "{\"roots\""}) {
        writeFile(profile / "Bookmarks", broken);
        EXPECT_TRUE(BrowserImporter::chromiumBookmarks(profile / "Bookmarks").empty()) << broken;
    }
}

TEST_F(BrowserImporterTest, DeeplyNestedFoldersAreReadWithoutRunningOutOfStack) {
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
    EXPECT_EQ(urls(BrowserImporter::chromiumBookmarks(file)),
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
    for (const auto& [what, make] : cases) {
        fs::remove_all(history);
        make();
        const auto result = BrowserImporter::read(source(Kind::chromium, profile), true, false);
        EXPECT_TRUE(result.blocked) << what;
        EXPECT_TRUE(result.bookmarks.empty()) << what;
        EXPECT_TRUE(result.visits.empty()) << what;
    }
    fs::remove_all(history);
    EXPECT_EQ(BrowserImporter::read(source(Kind::chromium, profile), true, false).bookmarks.size(), 1u);
}

TEST_F(BrowserImporterTest, ADatabaseWhoseTableIsAViewGivesNothing) {
    // A crafted file could make the table a view over functions of its own
    // choosing; views are not run.
    const fs::path profile = home() / "chrome/Default";
    {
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
    ASSERT_TRUE(DatabaseCopy::query(chrome / "History", "SELECT url FROM urls", [&](const auto&) {
        for (const auto& entry : fs::directory_iterator(tempFolder())) {
            struct stat info {};
            stat(entry.path().c_str(), &info);
            char mode[8];
            std::snprintf(mode, sizeof mode, "%o", info.st_mode & 07777);
            seen.push_back(entry.path().filename().string().substr(0, 11) + " " + mode);
            for (const auto& file : fs::directory_iterator(entry.path()))
                seen.push_back(file.path().filename().string());
        }
        return true;
    }));
    std::sort(seen.begin() + 1, seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"OrvoImport- 700", "History", "History-shm", "History-wal"}));
    EXPECT_EQ(leftCopies(), std::vector<std::string>{});
}

// --- Exported bookmarks files ---

TEST_F(BrowserImporterTest, AnExportedFileGivesItsWebAnchorsInFileOrder) {
    const fs::path file = home() / "bookmarks.html";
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
    EXPECT_EQ(urls(BrowserImporter::readHTML(file)), (std::vector<std::string>{
                                                         "https://one.example/ One & two <3",
                                                         "https://lower.example/?a=1&amp;b=2 lower",
                                                         "https://empty.example/x https://empty.example/x",
                                                         "https://one.example/ Again",
                                                         "https://unicode.example/ Café ✓",
                                                     }));
    writeFile(file, "<A HREF=\"https://a.example/\">\xff\xfe</A>");
    EXPECT_TRUE(BrowserImporter::readHTML(file).empty()) << "not UTF-8";
    EXPECT_TRUE(BrowserImporter::readHTML(home() / "absent.html").empty());
}

TEST_F(BrowserImporterTest, ABigExportedFileIsReadWhole) {
    std::string text;
    constexpr int count = 50000;
    for (int i = 0; i < count; ++i)
        text += "<DT><A HREF=\"https://site" + std::to_string(i) + ".example/\" ICON=\"" +
                std::string(200, 'x') + "\">Site " + std::to_string(i) + "</A>\n";
    const fs::path file = home() / "big.html";
    writeFile(file, text);
    const auto pairs = BrowserImporter::readHTML(file);
    ASSERT_EQ(pairs.size(), static_cast<std::size_t>(count));
    EXPECT_EQ(pairs.back().second, "Site 49999");
}

TEST(BrowserImporterKindTest, KindsReadBackFromTheirRawText) {
    for (auto kind : {Kind::chromium, Kind::firefox})
        EXPECT_EQ(BrowserImporter::kind(BrowserImporter::rawValue(kind)), kind);
    EXPECT_EQ(BrowserImporter::kind("safari"), std::nullopt);
    EXPECT_EQ(BrowserImporter::kind("Chromium"), std::nullopt);
}

}  // namespace
