/*
 * These cases press the settings form's two privacy buttons with real clicks and check both the
 * line the form then shows and what is left of the data. The fixture stores three profiles, so
 * that a clear reaching only the current one would be noticed. Each case plants its data first,
 * opens the form, scrolls the button into view, clicks it and runs the main loop until cleared()
 * has a value. Only then does it look at stored visits, cookies or folders. The last case makes a
 * folder impossible to delete, to see the failure reported.
 */
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtkmm.h>
#include <webkit/webkit.h>

#include "../core/RealInput.h"
#include "core/BrowserStore.h"
#include "core/ProfileStore.h"
#include "core/WebsiteDataStores.h"
#include "platform/Defaults.h"
#include "platform/MainLoop.h"
#include "settings/SettingsTestSupport.h"
#include "settings/SettingsWindow.h"
#include "support/Limits.h"

using namespace orvo;
using namespace std::chrono_literals;

namespace {

// The ids are fixed and differ from each other, so each profile has its own defaults key and data
// folder, the same ones throughout a case.
const Profile work{*Uuid::parse("6F1C3B0E-2A55-4E0B-9A8E-0D2B7E6C1A01"), "Work", "briefcase.fill", 3};
const Profile home{*Uuid::parse("6F1C3B0E-2A55-4E0B-9A8E-0D2B7E6C1A02"), "Home", "house.fill", 5};

class SettingsPrivacy : public testing::Test {
  protected:
    void SetUp() override {
        ProfileStore& profiles = ProfileStore::shared();
        profiles.profiles.set({profiles.personal(), work, home});
        profiles.save();
    }

    // libadwaita is set up before the window is made, since no application does it here. The wait
    // for the window to be active matters because the cases send it real input.
    SettingsView& open() {
        test::startLibadwaita();
        SettingsWindow::shared().show([] {});
        Gtk::Window* window = SettingsWindow::shared().window();
        EXPECT_TRUE(test::waitUntilShown(*window));
        return *SettingsWindow::shared().view();
    }

    // Two visits, two hours and one hour old, with the profile's name in their addresses and
    // titles. The ids are random, so no two calls share any.
    static std::vector<BrowserStore::Visit> visits(const std::string& name) {
        const auto now = std::chrono::system_clock::now();
        return {{Uuid::random(), *Url::parse("http://127.0.0.1:9/" + name + "/a"), name + " a", now - 2h},
                {Uuid::random(), *Url::parse("http://127.0.0.1:9/" + name + "/b"), name + " b", now - 1h}};
    }
};

TEST_F(SettingsPrivacy, ClearHistoryClearsEveryProfileAndTellsOpenWindows) {
    const Profile personal = ProfileStore::shared().personal();
    for (const Profile& profile : {personal, work, home})
        ASSERT_EQ(BrowserStore::importVisits(visits(profile.name), profile), 2);
    // A window of one profile is open; the others have none.
    BrowserStore workWindow(false, work);
    // This shows that the open store has loaded the imported visits, without which finding it
    // empty later would prove nothing.
    ASSERT_EQ(workWindow.visits.get().size(), 2u);

    SettingsView& form = open();
    test::scrollIntoView(form.clearHistoryButton());
    ASSERT_TRUE(test::realClick(form.clearHistoryButton(), false));
    ASSERT_TRUE(runMainLoopUntil([&] { return form.cleared().has_value(); }, test::patience));
    EXPECT_EQ(form.cleared(), "History cleared");
    EXPECT_TRUE(form.clearedLabel().get_visible());
    EXPECT_EQ(form.clearedLabel().get_text(), "History cleared");

    // The key itself must be gone; an empty list left under it would fail here.
    for (const Profile& profile : {personal, work, home})
        EXPECT_FALSE(Defaults::standard().contains(profile.defaultsKey("browserVisits"))) << profile.name;
    EXPECT_TRUE(workWindow.visits.get().empty());
    // Windows made afterwards find nothing either.
    BrowserStore later(false, home);
    EXPECT_TRUE(later.visits.get().empty());
}

// Puts one cookie into the session and waits until the
// session holds it.
void addCookie(WebKitNetworkSession* session) {
    // The cookie lasts 3600 seconds, so it can't expire during the case. The callback only reports
    // that the call has finished, as its error is dropped; whether the cookie is there is for
    // cookieCount() to tell.
    WebKitCookieManager* cookies = webkit_network_session_get_cookie_manager(session);
    SoupCookie* cookie = soup_cookie_new("kept", "yes", "127.0.0.1", "/", 3600);
    bool added = false;
    webkit_cookie_manager_add_cookie(
        cookies, cookie, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer done) {
            webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
            *static_cast<bool*>(done) = true;
        },
        &added);
    soup_cookie_free(cookie);
    ASSERT_TRUE(runMainLoopUntil([&] { return added; }, test::patience));
}

// Turns WebKit's asynchronous answer into a plain return value by running the main loop until the
// callback has filled in the struct. The result is -1 if no answer came in time, which can't be
// mistaken for the 0 of an empty session.
int cookieCount(WebKitNetworkSession* session) {
    struct Answer {
        bool done = false;
        int count = -1;
    } answer;
    webkit_cookie_manager_get_all_cookies(
        webkit_network_session_get_cookie_manager(session), nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* answer = static_cast<Answer*>(data);
            GList* list =
                webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
            answer->count = static_cast<int>(g_list_length(list));
            // The caller owns the list and the cookies in it, so both are freed here, after the
            // counting.
            g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
            answer->done = true;
        },
        &answer);
    runMainLoopUntil([&] { return answer.done; }, test::patience);
    return answer.count;
}

TEST_F(SettingsPrivacy, WebsiteDataOfEveryProfileIsClearedBeforeTheLineSaysSo) {
    // Asking for the session creates it in this process if need be, so the personal profile is
    // cleared through a live session, while the work profile below has only a folder.
    WebKitNetworkSession* personal = WebsiteDataStores::forProfile(ProfileStore::shared().personal().id);
    addCookie(personal);
    ASSERT_EQ(cookieCount(personal), 1);
    // A profile without a session in this process keeps its data on disk.
    const auto workData = WebsiteDataStores::dataDir(work.id);
    std::filesystem::create_directories(workData);
    std::ofstream(workData / "cookies.sqlite") << "stored";

    SettingsView& form = open();
    test::scrollIntoView(form.clearWebsiteDataButton());
    ASSERT_TRUE(test::realClick(form.clearWebsiteDataButton(), false));
    EXPECT_FALSE(form.cleared().has_value()) << "no line before the session has reported back";
    ASSERT_TRUE(runMainLoopUntil([&] { return form.cleared().has_value(); }, test::patience));
    EXPECT_EQ(form.cleared(), "Cookies and website data cleared");
    EXPECT_EQ(cookieCount(personal), 0);
    EXPECT_FALSE(std::filesystem::exists(workData));
    EXPECT_TRUE(WebsiteDataStores::hasSession(ProfileStore::shared().personal().id))
        << "open windows go on with their session";

    // The other action's line replaces this one.
    test::scrollIntoView(form.clearHistoryButton());
    ASSERT_TRUE(test::realClick(form.clearHistoryButton(), false));
    // cleared() still holds the earlier line, so waiting for has_value() would end at once; the
    // wait is for the new text.
    ASSERT_TRUE(runMainLoopUntil([&] { return form.cleared() == "History cleared"; }, test::patience));
}

// Makes a folder's entries impossible to delete for this process: for the
// super-user only the immutable flag does that.
class Undeletable {
  public:
    explicit Undeletable(std::filesystem::path folder) : folder_(std::move(folder)) {
        // Permission bits don't hold back the super-user, hence the two ways. For anyone else,
        // deleting an entry needs write permission on its folder, so taking that away is enough.
        if (geteuid() == 0) {
            file_ = folder_ / "pinned";
            std::ofstream(file_) << "pinned";
            works_ = setImmutable(true);
        } else {
            std::filesystem::permissions(
                folder_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
            // Reached only if the permissions were changed, as this form of the call throws on
            // failure.
            works_ = true;
        }
    }
    // Undoes the block, so that the folder can be deleted again after the case.
    ~Undeletable() {
        if (geteuid() == 0)
            setImmutable(false);
        else
            std::filesystem::permissions(folder_, std::filesystem::perms::owner_all);
    }
    bool works() const { return works_; }

  private:
    bool setImmutable(bool on) {
        const int fd = ::open(file_.c_str(), O_RDONLY);
        if (fd < 0)
            return false;
        int flags = 0;
        // The present flags are read first and only the immutable bit is changed, so the file's
        // other flags survive. If reading fails, nothing is written and the answer is false, as on
        // a file system without such flags.
        bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return done;
    }

    std::filesystem::path folder_;
    std::filesystem::path file_;
    bool works_ = false;
};

TEST_F(SettingsPrivacy, AClearThatFailsSaysSo) {
    const auto homeData = WebsiteDataStores::dataDir(home.id);
    std::filesystem::create_directories(homeData);
    std::ofstream(homeData / "cookies.sqlite") << "stored";
    // This must come after the cookie file is written, since no file can be added to the folder
    // once it is read-only. It lasts to the end of the case and so covers the whole clear.
    Undeletable stuck(homeData);
    if (!stuck.works())
        GTEST_SKIP() << "this file system cannot keep a file from being deleted";

    SettingsView& form = open();
    test::scrollIntoView(form.clearWebsiteDataButton());
    ASSERT_TRUE(test::realClick(form.clearWebsiteDataButton(), false));
    ASSERT_TRUE(runMainLoopUntil([&] { return form.cleared().has_value(); }, test::patience));
    EXPECT_EQ(form.cleared(), "Website data could not be cleared");
    EXPECT_EQ(form.clearedLabel().get_text(), "Website data could not be cleared");
}

}  // namespace
