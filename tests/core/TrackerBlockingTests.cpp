/*
 * Checks which script loads the tracker list stops, by loading one page in real web views and
 * reading its title. The page asks localhost for a script and then titles itself "loaded" or
 * "blocked", depending on whether that script ran. One server answers under both host names, so
 * the address chosen for the page decides whether the script counts as third-party. A case sets
 * the domains or the preference first, then installs on a manager, waits for the compilation and
 * loads. The server's hit count tells whether a request got out at all.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <webkit/webkit.h>

#include "core/TrackerBlocker.h"
#include "platform/Defaults.h"
#include "platform/MainLoop.h"
#include "support/Limits.h"
#include "support/TestServer.h"

using namespace orvo;
using namespace std::chrono_literals;

namespace {

// Pages on 127.0.0.1 and on localhost (two sites for WebKit) that load a
// script from localhost, which the test's tracker list names.
// The compiled list lives for the whole process, so each case relies on
// running in a process of its own, as CTest runs them.
class TrackerBlocking : public testing::Test {
  protected:
    void SetUp() override {
        Defaults::standard().remove("blockTrackers");
        TrackerBlocker::useDomains({"localhost"});
        server_.serve("/tracker.js", 200, "application/javascript", "window.trackerRan = true;");
        // A plain script in the head holds up parsing until it has run or failed, so the inline
        // script in the body sees the final state of the flag.
        server_.serve("/page", 200, "text/html",
                      "<html><head><script src=\"" + localhost("/tracker.js") +
                          "\"></script></head><body><script>"
                          "document.title = window.trackerRan ? 'loaded' : 'blocked';"
                          "</script></body></html>");
    }
    void TearDown() override {
        for (auto* view : views_)
            g_object_unref(view);
        for (auto* manager : managers_)
            g_object_unref(manager);
    }

    std::string localhost(const std::string& path) const {
        return "http://localhost:" + std::to_string(server_.port()) + path;
    }
    WebKitUserContentManager* newManager() {
        managers_.push_back(webkit_user_content_manager_new());
        return managers_.back();
    }
    // Compilation that ends without a list gives false too, so a case that expects failure has to
    // wait on isCompiling alone.
    static bool waitForCompilation() {
        return runMainLoopUntil([] { return !TrackerBlocker::isCompiling(); }, test::patience) &&
               TrackerBlocker::compiled() != nullptr;
    }
    // Loads the page in a new view on the manager and gives its verdict.
    std::string load(WebKitUserContentManager* manager, const std::string& url) {
        // A new widget starts with a floating reference; sinking it makes the reference ours,
        // which TearDown gives back.
        auto* view = WEBKIT_WEB_VIEW(
            g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager, nullptr)));
        views_.push_back(view);
        webkit_web_view_load_uri(view, url.c_str());
        std::string title;
        // The title is null or empty until the page has set it. If the wait runs out, the empty
        // string returned matches neither verdict and the caller's check fails.
        runMainLoopUntil(
            [&] {
                const char* t = webkit_web_view_get_title(view);
                title = t ? t : "";
                return !title.empty();
            },
            test::patience);
        return title;
    }

    test::TestServer server_;
    std::vector<WebKitUserContentManager*> managers_;
    std::vector<WebKitWebView*> views_;
};

}  // namespace

TEST_F(TrackerBlocking, ThirdPartyLoadFromListedHostIsBlocked) {
    auto* manager = newManager();
    TrackerBlocker::install(manager);
    ASSERT_TRUE(waitForCompilation());
    EXPECT_EQ(load(manager, server_.url("/page")), "blocked");
    EXPECT_EQ(server_.hits("/tracker.js"), 0);
    EXPECT_TRUE(std::filesystem::exists(TrackerBlocker::storeDir()));
}

// Differs from the blocked case only in the page's host: page and script are both on localhost
// here, so the listed domain does not stop the load.
TEST_F(TrackerBlocking, FirstPartyLoadFromListedHostGoesThrough) {
    auto* manager = newManager();
    TrackerBlocker::install(manager);
    ASSERT_TRUE(waitForCompilation());
    EXPECT_EQ(load(manager, localhost("/page")), "loaded");
    EXPECT_EQ(server_.hits("/tracker.js"), 1);
}

TEST_F(TrackerBlocking, UnlistedHostGoesThrough) {
    // Replaces the list from SetUp, and has to come before the install that starts compiling.
    TrackerBlocker::useDomains({"tracker.example"});
    auto* manager = newManager();
    TrackerBlocker::install(manager);
    ASSERT_TRUE(waitForCompilation());
    EXPECT_EQ(load(manager, server_.url("/page")), "loaded");
}

TEST_F(TrackerBlocking, SettingOffLeavesTheWindowUnblocked) {
    Defaults::standard().setBool("blockTrackers", false);
    auto* manager = newManager();
    TrackerBlocker::installIfEnabled(manager);
    // An install that compiles reports it at once, as the next case shows, so false right after
    // the call means nothing was started and there is nothing to wait for.
    EXPECT_FALSE(TrackerBlocker::isCompiling());
    EXPECT_EQ(load(manager, server_.url("/page")), "loaded");
    EXPECT_EQ(server_.hits("/tracker.js"), 1);
}

TEST_F(TrackerBlocking, SettingAbsentCountsAsOn) {
    // SetUp removed the stored value, so this runs with no preference at all.
    auto* manager = newManager();
    TrackerBlocker::installIfEnabled(manager);
    EXPECT_TRUE(TrackerBlocker::isCompiling());
    ASSERT_TRUE(waitForCompilation());
    EXPECT_EQ(load(manager, server_.url("/page")), "blocked");
}

TEST_F(TrackerBlocking, ManagersThatAskWhileCompilingAllGetTheList) {
    std::vector<WebKitUserContentManager*> waiting{newManager(), newManager(), newManager()};
    for (auto* manager : waiting)
        TrackerBlocker::install(manager);
    EXPECT_TRUE(TrackerBlocker::isCompiling());
    // The main loop has not run since the installs, so the compilation cannot have delivered its
    // list yet.
    EXPECT_EQ(TrackerBlocker::compiled(), nullptr);
    ASSERT_TRUE(waitForCompilation());
    WebKitUserContentFilter* filter = TrackerBlocker::compiled();
    for (auto* manager : waiting)
        EXPECT_EQ(load(manager, server_.url("/page")), "blocked");
    // Counts over all three loads: a single manager left without the list would have let a request
    // through.
    EXPECT_EQ(server_.hits("/tracker.js"), 0);

    // A window made afterwards gets the same compiled list at once.
    auto* later = newManager();
    TrackerBlocker::install(later);
    EXPECT_FALSE(TrackerBlocker::isCompiling());
    // Comparing pointers shows that the list was reused and not compiled a second time to an equal
    // one.
    EXPECT_EQ(TrackerBlocker::compiled(), filter);
    EXPECT_EQ(load(later, server_.url("/page")), "blocked");
}

TEST_F(TrackerBlocking, FailedCompilationLeavesNoListAndTheNextInstallTriesAgain) {
    // An unclosed parenthesis makes the compilation fail.
    TrackerBlocker::useDomains({"("});
    auto* first = newManager();
    TrackerBlocker::install(first);
    ASSERT_TRUE(runMainLoopUntil([] { return !TrackerBlocker::isCompiling(); }, test::patience));
    EXPECT_EQ(TrackerBlocker::compiled(), nullptr);
    // With no list the page loads unblocked; a failure does not hold it back.
    EXPECT_EQ(load(first, server_.url("/page")), "loaded");

    TrackerBlocker::useDomains({"localhost"});
    auto* second = newManager();
    TrackerBlocker::install(second);
    EXPECT_TRUE(TrackerBlocker::isCompiling());
    ASSERT_TRUE(waitForCompilation());
    EXPECT_EQ(load(second, server_.url("/page")), "blocked");
}
