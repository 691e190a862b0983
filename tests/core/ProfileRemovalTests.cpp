#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Profile.h"
#include "core/ProfileStore.h"
#include "core/WebsiteDataStores.h"
#include "platform/Defaults.h"
#include "platform/GObjectRef.h"
#include "platform/MainLoop.h"
#include "support/Frames.h"
#include "support/Limits.h"
#include "support/TestEnvironment.h"
#include "support/TestServer.h"

using namespace orvo;
using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;

// A profile with a real network session whose folders hold data, listed in
// a store on a database of its own.
class ProfileRemovalTest : public testing::Test {
  protected:
    ProfileRemovalTest() : defaults_(test::makeTempDir("removal") / "defaults.sqlite3") {}

    void SetUp() override {
        ProfileStore store(defaults_);
        store.profiles.set({Profile::makePersonal(), profile_});
        store.save();
        for (std::string_view base : ProfileStore::profileKeys)
            defaults_.setData(profile_.defaultsKey(base), Bytes{'[', ']'});

        ASSERT_NE(WebsiteDataStores::forProfile(profile_.id), nullptr);
        ASSERT_TRUE(fs::is_directory(dataDir()));
        ASSERT_TRUE(fs::is_directory(cacheDir()));
        std::ofstream(dataDir() / "site-data") << "cookies and storage";
        std::ofstream(cacheDir() / "site-cache") << "cached page";
    }

    fs::path dataDir() const { return WebsiteDataStores::dataDir(profile_.id); }
    fs::path cacheDir() const { return WebsiteDataStores::cacheDir(profile_.id); }
    bool dataGone() const { return !fs::exists(dataDir()) && !fs::exists(cacheDir()); }

    bool waitForRemoval(const ProfileStore& store) {
        return runMainLoopUntil([&] { return dataGone() && store.pendingRemovals().empty(); },
                                test::patience);
    }

    bool anyKeyLeft() const {
        for (std::string_view base : ProfileStore::profileKeys) {
            if (defaults_.contains(profile_.defaultsKey(base)))
                return true;
        }
        return false;
    }

    // Sets a cookie through the session, which starts its network process.
    static bool addCookie(WebKitNetworkSession* session) {
        SoupCookie* cookie = soup_cookie_new("sid", "secret", "site.test", "/", 3600);
        std::optional<bool> added;
        webkit_cookie_manager_add_cookie(
            webkit_network_session_get_cookie_manager(session), cookie, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer flag) {
                *static_cast<std::optional<bool>*>(flag) =
                    webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
            },
            &added);
        soup_cookie_free(cookie);
        return runMainLoopUntil([&] { return added.has_value(); }, test::patience) && *added;
    }

    Defaults defaults_;
    const Profile profile_{Uuid::random(), "Work", "briefcase.fill", 2};
};

// Stops this process's WebKit network processes for as long as it lives, so
// that whatever asks them waits, as it does on a machine too busy to run them.
class StoppedNetworkProcesses {
  public:
    StoppedNetworkProcesses() {
        const std::string parent = std::to_string(getpid());
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator("/proc", ec)) {
            const std::string pid = entry.path().filename().string();
            if (pid.find_first_not_of("0123456789") != std::string::npos)
                continue;
            std::string comm;
            std::getline(std::ifstream(entry.path() / "comm"), comm);
            // The name is cut to 15 characters.
            if (comm.rfind("WebKitNetwork", 0) != 0)
                continue;
            // The fourth field of stat is the parent; the name before it may hold spaces.
            std::string stat;
            std::getline(std::ifstream(entry.path() / "stat"), stat);
            std::istringstream fields(stat.substr(stat.rfind(')') + 1));
            std::string state, ppid;
            fields >> state >> ppid;
            if (ppid == parent && kill(std::stoi(pid), SIGSTOP) == 0)
                stopped_.push_back(std::stoi(pid));
        }
    }
    ~StoppedNetworkProcesses() {
        for (const pid_t pid : stopped_)
            kill(pid, SIGCONT);
    }
    StoppedNetworkProcesses(const StoppedNetworkProcesses&) = delete;
    StoppedNetworkProcesses& operator=(const StoppedNetworkProcesses&) = delete;

    std::size_t count() const { return stopped_.size(); }

  private:
    std::vector<pid_t> stopped_;
};

}  // namespace

TEST_F(ProfileRemovalTest, RemovesKeysAndWebsiteData) {
    ProfileStore store(defaults_);
    store.remove(profile_);

    EXPECT_FALSE(anyKeyLeft());
    EXPECT_EQ(store.profiles.get(), std::vector<Profile>{Profile::makePersonal()});
    ASSERT_TRUE(waitForRemoval(store));
    EXPECT_FALSE(WebsiteDataStores::hasSession(profile_.id));
    // The folders that hold the other profiles' data stay.
    EXPECT_TRUE(fs::is_directory(dataDir().parent_path()));
}

TEST_F(ProfileRemovalTest, OpenWindowDefersDataRemovalUntilItCloses) {
    ProfileStore store(defaults_);
    store.windowOpened(profile_.id);
    store.windowOpened(profile_.id);
    store.remove(profile_);

    // The list and keys go at once; the data waits for the windows.
    EXPECT_FALSE(anyKeyLeft());
    EXPECT_EQ(store.pendingRemovals(), std::vector<Uuid>{profile_.id});
    // A removal would begin on this loop.
    ASSERT_TRUE(test::runPendingWork());
    EXPECT_TRUE(fs::exists(dataDir() / "site-data"));
    EXPECT_TRUE(WebsiteDataStores::hasSession(profile_.id));

    store.windowClosed(profile_.id);
    EXPECT_EQ(store.windowCount(profile_.id), 1);
    ASSERT_TRUE(test::runPendingWork());
    EXPECT_TRUE(fs::exists(dataDir() / "site-data"));

    store.windowClosed(profile_.id);
    EXPECT_EQ(store.windowCount(profile_.id), 0);
    ASSERT_TRUE(waitForRemoval(store));
    EXPECT_FALSE(WebsiteDataStores::hasSession(profile_.id));
}

TEST_F(ProfileRemovalTest, KeysWrittenByAWindowLeftOpenGoWhenItCloses) {
    ProfileStore store(defaults_);
    store.windowOpened(profile_.id);
    store.remove(profile_);
    ASSERT_FALSE(anyKeyLeft());

    // The window still shows the profile and saves its session and visits.
    defaults_.setData(profile_.defaultsKey("browserSession"), Bytes{'[', ']'});
    defaults_.setData(profile_.defaultsKey("browserVisits"), Bytes{'[', ']'});
    const Profile other{Uuid::random(), "Home", "house.fill", 3};
    defaults_.setData(other.defaultsKey("browserSession"), Bytes{'[', ']'});

    store.windowClosed(profile_.id);
    EXPECT_FALSE(anyKeyLeft());
    EXPECT_TRUE(defaults_.contains(other.defaultsKey("browserSession"))) << "other profiles keep theirs";
    ASSERT_TRUE(waitForRemoval(store));
}

TEST_F(ProfileRemovalTest, UnfinishedRemovalCompletesAtNextStart) {
    {
        // The window is still open when the process ends.
        ProfileStore store(defaults_);
        store.windowOpened(profile_.id);
        store.remove(profile_);
        ASSERT_EQ(store.pendingRemovals(), std::vector<Uuid>{profile_.id});
    }
    EXPECT_TRUE(fs::exists(dataDir() / "site-data"));

    ProfileStore next(defaults_);
    ASSERT_TRUE(waitForRemoval(next));
    EXPECT_EQ(next.profiles.get(), std::vector<Profile>{Profile::makePersonal()});
}

TEST_F(ProfileRemovalTest, RemovedDataIsNotThereForALaterSession) {
    // A cookie set through the profile's session must not come back. The
    // session is held, so that a later one can't be told from it by its
    // address only because it took the freed one's place.
    const auto session = GRef<WebKitNetworkSession>::ref(WebsiteDataStores::forProfile(profile_.id));
    ASSERT_TRUE(addCookie(session.get()));

    ProfileStore store(defaults_);
    store.remove(profile_);
    ASSERT_TRUE(waitForRemoval(store));

    WebKitNetworkSession* later = WebsiteDataStores::forProfile(profile_.id);
    ASSERT_NE(later, session.get());
    bool answered = false;
    std::size_t found = 0;
    struct Query {
        bool* answered;
        std::size_t* found;
    } query{&answered, &found};
    webkit_cookie_manager_get_cookies(
        webkit_network_session_get_cookie_manager(later), "https://site.test/", nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* q = static_cast<Query*>(data);
            GList* list =
                webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
            *q->found = g_list_length(list);
            g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
            *q->answered = true;
        },
        &query);
    ASSERT_TRUE(runMainLoopUntil([&] { return answered; }, test::patience));
    EXPECT_EQ(found, 0u);
}

TEST_F(ProfileRemovalTest, ALateAnswerToTheClearingStillCompletesTheRemoval) {
    ASSERT_TRUE(addCookie(WebsiteDataStores::forProfile(profile_.id)));
    ProfileStore store(defaults_);
    {
        const StoppedNetworkProcesses stopped;
        ASSERT_GT(stopped.count(), 0u);
        store.remove(profile_);
        // Without the answer, the data leaves the disk after a while all the
        // same, but the removal is not over.
        ASSERT_TRUE(runMainLoopUntil([&] { return dataGone(); }, test::patience));
        EXPECT_FALSE(WebsiteDataStores::hasSession(profile_.id));
        ASSERT_TRUE(test::runPendingWork());
        EXPECT_EQ(store.pendingRemovals(), std::vector<Uuid>{profile_.id});
    }
    // The answer, however late, tells the removal it is done.
    ASSERT_TRUE(waitForRemoval(store));
}

TEST_F(ProfileRemovalTest, DataOfAWindowThatBrowsedStaysGone) {
    test::TestServer server;
    server.serve(
        "/", 200, "text/html",
        "<title>t</title><script>localStorage.setItem('k', 'v'); document.title = 'stored';</script>",
        {{"Set-Cookie", "sid=secret; Max-Age=3600"}, {"Cache-Control", "max-age=3600"}});

    ProfileStore store(defaults_);
    store.windowOpened(profile_.id);
    GtkWidget* window = gtk_window_new();
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session",
                                              WebsiteDataStores::forProfile(profile_.id), nullptr));
    gtk_window_set_child(GTK_WINDOW(window), view);
    gtk_window_present(GTK_WINDOW(window));
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), server.url("/").c_str());
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            const char* title = webkit_web_view_get_title(WEBKIT_WEB_VIEW(view));
            return title && std::string_view(title) == "stored";
        },
        test::patience));

    store.remove(profile_);
    ASSERT_TRUE(test::runPendingWork());
    EXPECT_TRUE(fs::exists(dataDir()));

    gtk_window_destroy(GTK_WINDOW(window));
    store.windowClosed(profile_.id);
    ASSERT_TRUE(waitForRemoval(store));
    // Nothing the engine still had in hand writes the folders again. Its
    // processes write on a schedule of their own and offer nothing to wait
    // for, so this is a grace period, not a wait for an event.
    runMainLoopUntil([] { return false; }, 1500ms);
    EXPECT_TRUE(dataGone());
}

TEST(WebsiteDataRemoval, WithoutSessionDeletesTheFoldersAtOnce) {
    const Uuid id = Uuid::random();
    std::filesystem::create_directories(WebsiteDataStores::dataDir(id) / "nested");
    std::ofstream(WebsiteDataStores::dataDir(id) / "nested" / "file") << "x";
    std::optional<bool> result;
    WebsiteDataStores::removeData(id, [&](bool removed) { result = removed; });
    ASSERT_TRUE(result);
    EXPECT_TRUE(*result);
    EXPECT_FALSE(std::filesystem::exists(WebsiteDataStores::dataDir(id)));
    EXPECT_FALSE(WebsiteDataStores::hasSession(id));
}
