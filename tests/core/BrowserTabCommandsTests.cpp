/*
 * Runs a tab's reload-or-stop, history and zoom commands against a local HTTP server and judges
 * them by the tab's state, the recorded visits and the server's hit counts. "/page" answers at
 * once, while "/slow" is parked in a shared list, so a load stays in progress until TearDown
 * answers it. Loads finish asynchronously, so each test waits for one command's effect before it
 * gives the next.
 */
#include <gtest/gtest.h>

#include <libsoup/soup.h>

#include <vector>

#include "TabFixture.h"

using namespace orvo;
using namespace std::chrono_literals;

namespace {

class BrowserTabCommands : public test::TabFixture {
  protected:
    void SetUp() override {
        server.serve("/page", 200, "text/html", "<html><head><title>Page</title></head></html>");
        server.route("/slow", [this](SoupServerMessage* message) {
            soup_server_message_pause(message);
            held.push_back(message);
        });
    }
    // Answers what is still paused, so no request outlives its test unanswered; 204 needs no body.
    void TearDown() override {
        for (auto* message : held) {
            soup_server_message_set_status(message, 204, nullptr);
            soup_server_message_unpause(message);
        }
    }

    Url url(const std::string& path) { return *Url::parse(server.url(path)); }

    std::vector<SoupServerMessage*> held;
};

TEST_F(BrowserTabCommands, ReloadOrStopReloadsAFinishedPage) {
    BrowserTab& tab = makeTab();
    load(tab, "/page");
    ASSERT_EQ(server.hits("/page"), 1);
    // The tab is already idle here, so waiting on isLoading alone could succeed before the reload
    // starts. A further visit proves it ran.
    const auto visits = recorded(tab).visits.size();
    tab.reloadOrStop();
    ASSERT_TRUE(waitUntil([&] { return recorded(tab).visits.size() > visits && !tab.isLoading.get(); }));
    EXPECT_EQ(server.hits("/page"), 2);
    EXPECT_EQ(tab.url.get(), url("/page"));
}

TEST_F(BrowserTabCommands, ReloadOrStopStopsALoadInProgress) {
    BrowserTab& tab = makeTab();
    load(tab, "/page");
    tab.load(url("/slow"));
    // A held message means the request has reached the server, which makes the later count of one
    // hit certain.
    ASSERT_TRUE(waitUntil([&] { return !held.empty() && tab.isLoading.get(); }));
    tab.reloadOrStop();
    ASSERT_TRUE(waitUntil([&] { return !tab.isLoading.get(); }));
    roundTrip(tab);
    EXPECT_FALSE(tab.isLoading.get());
    EXPECT_EQ(server.hits("/slow"), 1) << "stopped, not asked again";
    EXPECT_EQ(server.hits("/page"), 1);
}

TEST_F(BrowserTabCommands, LoadBackAndForwardMoveThroughTheHistory) {
    server.serve("/other", 200, "text/html", "<html><head><title>Other</title></head></html>");
    BrowserTab& tab = makeTab();
    load(tab, "/page");
    tab.load(url("/other"));
    ASSERT_TRUE(waitUntil([&] { return tab.title() == "Other" && tab.canGoBack.get(); }));
    tab.goBack();
    ASSERT_TRUE(waitUntil([&] { return tab.title() == "Page" && tab.canGoForward.get(); }));
    EXPECT_EQ(tab.url.get(), url("/page"));
    tab.goForward();
    ASSERT_TRUE(waitUntil([&] { return tab.title() == "Other"; }));
    EXPECT_EQ(tab.url.get(), url("/other"));
}

// Every way of zooming goes through the same bounds.
TEST_F(BrowserTabCommands, ZoomStaysWithinHalfAndThreeTimes) {
    struct Case {
        double from;
        int steps;
        double expected;
    };
    // The starting value is clamped before the step: 7.0 becomes 3.0, and one step down gives 2.9.
    // Clamping only at the end would turn 6.9 into 3.0.
    const Case cases[] = {
        {1.0, 1, 1.1},  {1.0, 3, 1.3},   {2.95, 1, 3.0}, {3.0, 1, 3.0},  {0.55, -1, 0.5},
        {0.5, -1, 0.5}, {1.0, -40, 0.5}, {1.0, 40, 3.0}, {7.0, -1, 2.9}, {0.0, 1, 0.6},
        {7.0, 0, 3.0},  {-1.0, 0, 0.5},  {0.2, 0, 0.5},  {1.7, 0, 1.7},
    };
    BrowserTab& tab = makeTab();
    load(tab, "/page");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " then " << c.steps << " steps");
        tab.setZoom(c.from);
        tab.stepZoom(c.steps);
        EXPECT_NEAR(tab.zoomLevel(), c.expected, 1e-9);
        EXPECT_NEAR(webkit_web_view_get_zoom_level(tab.webView().view()), c.expected, 1e-9);
        tab.resetZoom();
        EXPECT_EQ(tab.zoomLevel(), 1.0);
    }
}

}  // namespace
