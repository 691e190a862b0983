/*
 * Runs ImportModel against browser profiles built in the test's home folder, and checks the
 * sentences it shows, the flags it leaves and what reaches the stores. The scan for browsers and
 * the reads both report back while the main loop runs. A test therefore makes a model, waits with
 * scanned(), starts run() or importFile(), and waits with finished() before it looks at the
 * result. The fixture keeps Chrome's "History" open throughout, so an import has to find visits
 * that are still in the write-ahead log. The ImportMessagesTest cases call the message functions
 * directly and need no profile or main loop.
 */
#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/BookmarkStore.h"
#include "core/BrowserStore.h"
#include "core/ProfileStore.h"
#include "library/BrowserProfiles.h"
#include "library/ImportModel.h"
#include "platform/Defaults.h"
#include "platform/MainLoop.h"
#include "support/Limits.h"

using namespace orvo;
using namespace orvo::test;
using namespace std::chrono_literals;

namespace {

// A Chrome profile with two bookmarks and two recent visits, the visits
// only in the write-ahead log of its open "History".
class ImportModelTest : public testing::Test {
  protected:
    // The visits are one and two hours old, so they have distinct times and a test can check the
    // order in which they are stored.
    void SetUp() override {
        const fs::path profile = configHome() / "google-chrome/Default";
        writeFile(profile / "Bookmarks", R"({"roots": {"bookmark_bar": {"type": "folder", "children": [
            {"type": "url", "url": "https://one.example/", "name": "One"},
            {"type": "url", "url": "https://two.example/", "name": "Two"}]}}})");
        // The connection has to outlive this method: when the last connection to a database
        // closes, SQLite moves the log into the main file, and the visits would no longer be only
        // in the "-wal" file.
        history_ =
            makeChromiumHistory(profile, {
                                             {"https://a.example/", "A", chromiumTime(Clock::now() - 1h)},
                                             {"https://b.example/", "B", chromiumTime(Clock::now() - 2h)},
                                         });
    }

    // Runs the main loop until the import ends or patience runs out, and returns false in the
    // second case so that the caller can assert on it. It can be called straight after run() or
    // importFile(), because both set working before they return.
    static bool finished(const ImportModel& model) {
        return runMainLoopUntil([&] { return !model.working.get(); }, test::patience);
    }

    // The browsers are found on a worker; waits until they are.
    static bool scanned(const ImportModel& model) {
        return runMainLoopUntil([&] { return !model.scanning.get(); }, test::patience);
    }

    static std::vector<std::string> bookmarked(const Profile& profile) {
        std::vector<std::string> out;
        for (const auto& bookmark : BookmarkStore::store(profile).items())
            out.push_back(bookmark.url.absoluteString() + " " + bookmark.title);
        return out;
    }

    // Adds a second profile beside Personal by changing a copy of the list and setting it back.
    // The returned profile has the same random id as the listed one, so it can be handed to a
    // model or to remove().
    static Profile addProfile(const std::string& name) {
        Profile profile{Uuid::random(), name, "briefcase.fill", 2};
        auto list = ProfileStore::shared().profiles.get();
        list.push_back(profile);
        ProfileStore::shared().profiles.set(list);
        ProfileStore::shared().save();
        return profile;
    }

    // A test that replaces the "History" file resets this first, so that no open connection still
    // holds the old one.
    std::unique_ptr<BrowserDatabase> history_;
};

TEST(ImportMessagesTest, TheResultLineCountsWhatArrived) {
    struct Case {
        bool bookmarks, history;
        std::size_t bookmarksAdded, visitsAdded;
        const char* text;
    };
    // A part that wasn't asked for is left out, but one that was asked for is counted even at 0 as
    // long as the other brought something: 0 and 5 give "0 new bookmarks and 5 visits". When
    // nothing arrived at all, the sentence changes. The nouns are singular just for 1.
    const Case cases[] = {
        {true, true, 3, 12, "Brought over 3 new bookmarks and 12 visits from Chrome."},
        {false, true, 0, 12, "Brought over 12 visits from Chrome."},
        {true, false, 1, 0, "Brought over 1 new bookmark from Chrome."},
        {true, true, 0, 5, "Brought over 0 new bookmarks and 5 visits from Chrome."},
        {true, true, 1, 1, "Brought over 1 new bookmark and 1 visit from Chrome."},
        {true, true, 0, 0, "Everything from Chrome is already in Orvo."},
        {false, true, 0, 0, "Everything from Chrome is already in Orvo."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            ImportModel::resultMessage("Chrome", c.bookmarks, c.history, c.bookmarksAdded, c.visitsAdded),
            c.text);
    EXPECT_EQ(ImportModel::fileMessage(1), "Added 1 bookmarks.");
    EXPECT_EQ(ImportModel::fileMessage(7), "Added 7 bookmarks.");
    EXPECT_EQ(ImportModel::fileMessage(0), "No new bookmarks in that file.");
    EXPECT_EQ(ImportModel::blockedMessage("Firefox"),
              "Orvo couldn't read Firefox's data. Check that its files belong to you, then import again.");
}

TEST_F(ImportModelTest, ChromeIsPickedAndItsImportIsReadyOnceTheScanEnds) {
    ImportModel model(ProfileStore::shared().personal());
    // The main loop hasn't run since the model was made, so the result of the scan can't have been
    // taken in yet.
    EXPECT_EQ(model.leadText(), "Orvo is looking for other browsers on this computer…");
    EXPECT_FALSE(model.canImport());
    ASSERT_TRUE(scanned(model));
    ASSERT_EQ(model.sources.get().size(), 1u);
    ASSERT_TRUE(model.picked.get());
    EXPECT_EQ(model.picked.get()->id, "chrome");
    EXPECT_TRUE(model.canImport());
    EXPECT_EQ(model.importTitle(), "Import from Chrome");
    // With Personal as the one profile there is no choice of where things land, so the text names
    // no profile. The checks after addProfile() below expect the name.
    EXPECT_EQ(model.leadText(),
              "Orvo found these browsers on this computer. Pick one, choose what to bring, and it lands in "
              "Bookmarks and History.");
    // Both parts start switched on. Either one is enough for an import, and with neither there is
    // nothing to bring.
    model.bookmarks.set(false);
    model.history.set(false);
    EXPECT_FALSE(model.canImport());
    model.history.set(true);
    EXPECT_TRUE(model.canImport());

    // Now that there are two profiles, the lead names the one the model was made for, Personal
    // included.
    const Profile work = addProfile("Work");
    ImportModel personalModel(ProfileStore::shared().personal());
    ASSERT_TRUE(scanned(personalModel));
    const std::string personalLead = personalModel.leadText();
    EXPECT_TRUE(personalLead.ends_with("and it lands in your Personal profile.")) << personalLead;
    ImportModel workModel(work);
    ASSERT_TRUE(scanned(workModel));
    const std::string workLead = workModel.leadText();
    EXPECT_TRUE(workLead.ends_with("and it lands in your Work profile.")) << workLead;
}

TEST_F(ImportModelTest, AnImportStoresBothAndARepeatFindsNothingNew) {
    const Profile personal = ProfileStore::shared().personal();
    ImportModel model(personal);
    ASSERT_TRUE(scanned(model));
    model.run();
    // Checked before the main loop runs again: run() itself must mark the model as working, which
    // also keeps a second import from being started.
    EXPECT_TRUE(model.working.get());
    EXPECT_EQ(model.importTitle(), "Importing…");
    EXPECT_FALSE(model.canImport());
    ASSERT_TRUE(finished(model));
    EXPECT_EQ(model.message.get(), "Brought over 2 new bookmarks and 2 visits from Chrome.");
    EXPECT_FALSE(model.blocked.get());
    EXPECT_EQ(bookmarked(personal),
              (std::vector<std::string>{"https://one.example/ One", "https://two.example/ Two"}));
    // Made after the import, so its visits are the ones that were stored for this profile.
    BrowserStore store(false, personal);
    std::vector<std::string> visits;
    for (const auto& visit : store.visits.get())
        visits.push_back(visit.url.absoluteString());
    // Oldest first: b.example was visited two hours ago, a.example one hour ago.
    EXPECT_EQ(visits, (std::vector<std::string>{"https://b.example/", "https://a.example/"}));

    // Chrome's data hasn't changed, so both counts come out as 0 and the line for nothing new is
    // shown. Entries stored twice would be counted again here.
    model.run();
    ASSERT_TRUE(finished(model));
    EXPECT_EQ(model.message.get(), "Everything from Chrome is already in Orvo.");
}

TEST_F(ImportModelTest, AReadStillStoresWhenItsViewHasGone) {
    const Profile personal = ProfileStore::shared().personal();
    {
        // The block ends without another turn of the main loop, so the model is destroyed before
        // the result of its read can be handled. Storing must not depend on the model still being
        // there.
        ImportModel model(personal);
        ASSERT_TRUE(scanned(model));
        model.run();
    }
    // There is no model left to ask, so the wait is on the count of running reads, which belongs
    // to the class.
    ASSERT_TRUE(runMainLoopUntil([] { return ImportModel::readsRunning() == 0; }, test::patience));
    EXPECT_EQ(bookmarked(personal).size(), 2u);
}

TEST_F(ImportModelTest, NothingIsStoredForAProfileDeletedDuringTheRead) {
    const Profile work = addProfile("Work");
    ImportModel model(work);
    ASSERT_TRUE(scanned(model));
    model.run();
    // The profile goes after the read has started and before the main loop can deliver its result,
    // so the import finds its target missing at the moment of storing.
    ProfileStore::shared().remove(work);
    ASSERT_TRUE(finished(model));
    EXPECT_EQ(model.message.get(), std::nullopt);
    // Storing late would bring back keys for a profile that no longer exists, and nothing would
    // list them. Each base name is turned into this profile's own key before the lookup.
    for (std::string_view base : ProfileStore::profileKeys)
        EXPECT_FALSE(Defaults::standard().contains(work.defaultsKey(base))) << base;
}

TEST_F(ImportModelTest, ARefusedReadStoresNothingAndSaysSo) {
    const fs::path profile = configHome() / "google-chrome/Default";
    // Closes the connection before its files are taken away. SQLite may already have deleted the
    // log on closing; fs::remove doesn't treat a missing file as an error.
    history_.reset();
    fs::remove(profile / "History-wal");
    // The advice names the cause: a pipe in the history's place is no
    // matter of whose the files are.
    fs::remove(profile / "History");
    ASSERT_EQ(mkfifo((profile / "History").c_str(), 0600), 0);
    {
        ImportModel model(ProfileStore::shared().personal());
        ASSERT_TRUE(scanned(model));
        model.run();
        ASSERT_TRUE(finished(model));
        EXPECT_TRUE(model.blocked.get());
        EXPECT_EQ(model.message.get(),
                  "Orvo couldn't read Chrome's data: its history isn't an ordinary file. Check Chrome's profile "
                  "folder, then import again.");
    }
    // The pipe has to go first: writeFile would otherwise open it for writing and wait for a
    // reader that never comes.
    fs::remove(profile / "History");
    writeFile(profile / "History", "");
    const Profile personal = ProfileStore::shared().personal();
    ImportModel model(personal);
    ASSERT_TRUE(scanned(model));
    model.run();
    ASSERT_TRUE(finished(model));
    EXPECT_TRUE(model.blocked.get());
    EXPECT_EQ(model.message.get(), "Orvo couldn't read Chrome's data: its history file is empty.");
    // The two bookmarks in the profile could be read, yet none is stored: a refused history stops
    // the whole import. A damaged one, as in ADamagedPartIsReportedInsteadOfNothingNew, still lets
    // the bookmarks through.
    EXPECT_TRUE(bookmarked(personal).empty());
    // The refusal doesn't lock the form, so the user can put things right and import again.
    EXPECT_TRUE(model.canImport());

    // A file import afterwards clears the warning form.
    writeFile(home() / "one.html", R"(<DT><A HREF="https://file.example/">File</A>)");
    model.importFile(home() / "one.html");
    EXPECT_TRUE(model.working.get());
    ASSERT_TRUE(finished(model));
    EXPECT_FALSE(model.blocked.get());
    EXPECT_EQ(model.message.get(), "Added 1 bookmarks.");
    // The same file again: its one address is already stored, so nothing is added and the list
    // below still has a single entry.
    model.importFile(home() / "one.html");
    ASSERT_TRUE(finished(model));
    EXPECT_EQ(model.message.get(), "No new bookmarks in that file.");
    EXPECT_EQ(bookmarked(personal), std::vector<std::string>{"https://file.example/ File"});
}

TEST_F(ImportModelTest, PickingAnotherBrowserDuringAReadKeepsTheReadsName) {
    const fs::path firefox = home() / ".mozilla/firefox";
    writeProfilesIni(firefox, {"x.default"});
    // Kept in a variable so that the database stays open, as in a running Firefox. It has no
    // visits or bookmarks, so any count in the message below must come from Chrome.
    auto places = makeFirefoxPlaces(firefox / "x.default", {});
    ImportModel model(ProfileStore::shared().personal());
    ASSERT_TRUE(scanned(model));
    ASSERT_EQ(model.sources.get().size(), 2u);
    model.run();
    // The read was started with Chrome, the first source, and Firefox is picked while it runs. The
    // pick applies to the next import: the result still names Chrome, and the button turns to
    // Firefox once the read has ended.
    model.pick(model.sources.get()[1]);
    EXPECT_EQ(model.importTitle(), "Importing…");
    ASSERT_TRUE(finished(model));
    EXPECT_EQ(model.message.get(), "Brought over 2 new bookmarks and 2 visits from Chrome.");
    EXPECT_EQ(model.importTitle(), "Import from Firefox");
    // Picking a browser after an import clears the line about the last one.
    model.pick(model.sources.get()[0]);
    EXPECT_EQ(model.message.get(), std::nullopt);
}

TEST(ImportMessagesTest, WhatCouldntBeReadIsNamed) {
    BrowserImporter::Result bookmarksDamaged;
    bookmarksDamaged.bookmarksUnreadable = true;
    BrowserImporter::Result historyDamaged;
    historyDamaged.historyUnreadable = true;
    BrowserImporter::Result bothDamaged = bookmarksDamaged;
    bothDamaged.historyUnreadable = true;
    struct Case {
        bool bookmarks, history;
        BrowserImporter::Result result;
        std::size_t bookmarksAdded, visitsAdded;
        const char* text;
    };
    // The parts that were read are counted first, then the unreadable ones are named. With the
    // history damaged and 3 bookmarks added, the first sentence leaves visits out instead of
    // claiming 0 of them. With nothing added, the second sentence stands alone.
    const Case cases[] = {
        {true, true, bookmarksDamaged, 0, 12,
         "Brought over 12 visits from Chrome. Orvo couldn't read the bookmarks of Chrome."},
        {true, true, historyDamaged, 3, 0,
         "Brought over 3 new bookmarks from Chrome. Orvo couldn't read the history of Chrome."},
        // Nothing new in the part that was read: no sentence saying everything is already there.
        {true, true, historyDamaged, 0, 0, "Orvo couldn't read the history of Chrome."},
        {true, false, bookmarksDamaged, 0, 0, "Orvo couldn't read the bookmarks of Chrome."},
        {true, true, bothDamaged, 0, 0, "Orvo couldn't read the bookmarks and history of Chrome."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ImportModel::damagedMessage("Chrome", c.bookmarks, c.history, c.result, c.bookmarksAdded,
                                              c.visitsAdded),
                  c.text);
    // The message shows the file's name without its folder.
    EXPECT_EQ(ImportModel::unreadableFileMessage("/home/me/bookmarks.html"),
              "Orvo couldn't read the bookmarks of \u201cbookmarks.html\u201d.");
    // A line break is allowed in a file name on Linux; it becomes a space so that the message
    // stays on one line.
    EXPECT_EQ(ImportModel::unreadableFileMessage("/tmp/two\nlines.html"),
              "Orvo couldn't read the bookmarks of \u201ctwo lines.html\u201d.");
    EXPECT_EQ(ImportModel::unreadableProfilesMessage({"Firefox"}),
              "Orvo couldn't read the profiles of Firefox.");
    EXPECT_EQ(ImportModel::unreadableProfilesMessage({"Firefox", "LibreWolf"}),
              "Orvo couldn't read the profiles of Firefox and LibreWolf.");
}

TEST_F(ImportModelTest, ADamagedPartIsReportedInsteadOfNothingNew) {
    const fs::path profile = configHome() / "google-chrome/Default";
    // A number beyond what a double holds: the file is no bookmarks file.
    writeFile(profile / "Bookmarks", R"({"roots": {"bookmark_bar": {"type": "folder", "children": [
        {"type": "url", "url": "https://one.example/", "name": "One"}]}}, "version": 1e400})");
    const Profile personal = ProfileStore::shared().personal();
    ImportModel model(personal);
    ASSERT_TRUE(scanned(model));
    model.run();
    ASSERT_TRUE(finished(model));
    // Damage to one part doesn't hold back the other: the visits are stored and counted although
    // the bookmarks failed.
    EXPECT_EQ(model.message.get(),
              "Brought over 2 visits from Chrome. Orvo couldn't read the bookmarks of Chrome.");
    // The warning form is used even though part of the import succeeded.
    EXPECT_TRUE(model.blocked.get());
    EXPECT_TRUE(bookmarked(personal).empty());

    // A History that is not a database, and bookmarks that read again.
    writeFile(profile / "Bookmarks", R"({"roots": {"bookmark_bar": {"type": "folder", "children": [
        {"type": "url", "url": "https://one.example/", "name": "One"}]}}})");
    // The connection is closed and its side files removed before the text is written, so that no
    // log of the old database is left beside the new file.
    history_.reset();
    // The += adds the suffix to the name itself, giving "History-wal"; a "/" would make it a file
    // inside a folder called "History".
    for (const char* suffix : {"-wal", "-shm"})
        fs::remove(fs::path(profile / "History") += suffix);
    writeFile(profile / "History", "this is not a database, just text");
    // The same model runs again without a new scan, so the files must be read afresh by each run.
    // The bookmark counts as new because the first run stored none.
    model.run();
    ASSERT_TRUE(finished(model));
    EXPECT_EQ(model.message.get(),
              "Brought over 1 new bookmark from Chrome. Orvo couldn't read the history of Chrome.");
    EXPECT_TRUE(model.blocked.get());
}

TEST_F(ImportModelTest, TheScanRunsOnAWorkerAndAListOfProfilesThatCantBeReadIsReported) {
    // Opening a pipe nobody writes to would wait for ever on this thread.
    const fs::path firefox = home() / ".mozilla/firefox";
    fs::create_directories(firefox);
    ASSERT_EQ(mkfifo((firefox / "profiles.ini").c_str(), 0600), 0);
    ImportModel model(ProfileStore::shared().personal());
    ASSERT_TRUE(scanned(model));
    // Firefox isn't offered when its list of profiles can't be read, but the scan still ends and
    // finds Chrome.
    ASSERT_EQ(model.sources.get().size(), 1u);
    EXPECT_EQ(model.picked.get()->id, "chrome");
    // This message comes from the scan itself, as no import has been started.
    EXPECT_EQ(model.message.get(), "Orvo couldn't read the profiles of Firefox.");
    EXPECT_TRUE(model.blocked.get());
    EXPECT_TRUE(model.canImport());
}

TEST_F(ImportModelTest, AFileThatCantBeReadIsReportedAndTheImportEnds) {
    const Profile personal = ProfileStore::shared().personal();
    ImportModel model(personal);
    ASSERT_TRUE(scanned(model));
    const fs::path pipe = home() / "pipe.html";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const fs::path zeros = home() / "zeros.html";
    // A read of /dev/zero never reaches an end, so a reader that waits for one would not return.
    // The link gives it an ordinary-looking name.
    fs::create_symlink("/dev/zero", zeros);
    const fs::path huge = home() / "huge.html";
    writeFile(huge, "<DT><A HREF=\"https://huge.example/\">Huge</A>");
    // Lengthens the file with zero bytes to one past the limit. The valid link at its start must
    // not be imported either, which the last check confirms.
    fs::resize_file(huge, BrowserImporter::exportedFileLimit + 1);
    // One model takes the three files in turn, so each failure has to leave it ready for the next
    // import.
    for (const auto& file : {pipe, zeros, huge}) {
        model.importFile(file);
        EXPECT_TRUE(model.working.get()) << file;
        EXPECT_EQ(model.importTitle(), "Importing…") << file;
        ASSERT_TRUE(finished(model)) << file << ": still importing";
        EXPECT_EQ(model.message.get(), ImportModel::unreadableFileMessage(file)) << file;
        EXPECT_TRUE(model.blocked.get()) << file;
        EXPECT_EQ(model.importTitle(), "Import from Chrome") << file;
    }
    EXPECT_TRUE(bookmarked(personal).empty());
}

}  // namespace
