/*
 * Drives real browser tabs against a local HTTP server and checks the state they mirror from their
 * web view: title, address, progress, history, icon and recorded visits. A test gets a tab from
 * makeTab, turns the main loop through load or waitUntil, and then compares the tab with what the
 * server sent. The engine answers asynchronously, so a check made before such a wait would see an
 * older state. One parameterised test runs over a table of addresses to cover the titles and paths
 * derived from them.
 */
#include <gtest/gtest.h>

#include "PageEvaluation.h"
#include "TabFixture.h"
#include "support/Limits.h"

using namespace orvo;
using namespace std::chrono_literals;

namespace {

class BrowserTabPage : public test::TabFixture {};

// Neither argument is escaped, so markup in a title or body becomes part of the page. An empty
// title still yields a title element, which is why a page without one has to be written out by
// hand.
std::string page(const std::string& title, const std::string& body = "") {
    return "<html><head><title>" + title + "</title></head><body>" + body + "</body></html>";
}

TEST_F(BrowserTabPage, NewTabWithoutAddressShowsTheNewTabPage) {
    BrowserTab& tab = makeTab();
    // An empty tab has no load to wait for. Draining the main loop and waiting for frames gives a
    // late report the chance to arrive before the checks below say that there was none.
    ASSERT_TRUE(test::runPendingWork());
    ASSERT_TRUE(test::waitForFrames(window)) << "the window drew no frames";
    EXPECT_TRUE(tab.isNewTab());
    EXPECT_EQ(tab.title(), "New tab");
    EXPECT_EQ(tab.path(), "");
    EXPECT_FALSE(tab.isSecure());
    EXPECT_FALSE(tab.favicon.get());
    EXPECT_FALSE(tab.isLoading.get());
    EXPECT_EQ(tab.progress.get(), 0.0);
    EXPECT_TRUE(recorded(tab).visits.empty());
}

TEST_F(BrowserTabPage, TabsHaveTheirOwnIdentity) {
    EXPECT_NE(makeTab().id(), makeTab().id());
}

TEST_F(BrowserTabPage, ARealLoadDrivesTheMirroredState) {
    server.serve("/first", 200, "text/html", page("First page"));
    server.serve("/second", 200, "text/html", page("Second page"));
    BrowserTab& tab = makeTab();
    // Each page has a title: its visit waits for it however late a busy
    // machine delivers it.
    tab.titleWait = test::patience;
    std::vector<bool> loading;
    std::vector<double> progress;
    int changes = 0;
    // The handlers store the value at each signal, so the vectors keep the whole sequence and not
    // just the final state. They are connected before the first load, or its start would be
    // missed.
    tab.isLoading.signalChanged().connect([&] { loading.push_back(tab.isLoading.get()); });
    tab.progress.signalChanged().connect([&] { progress.push_back(tab.progress.get()); });
    tab.changed.connect([&] { ++changes; });

    load(tab, "/first");
    EXPECT_EQ(tab.title(), "First page");
    ASSERT_TRUE(tab.url.get());
    EXPECT_EQ(tab.url.get()->absoluteString(), server.url("/first"));
    EXPECT_EQ(tab.path(), "/first");
    EXPECT_FALSE(tab.isNewTab());
    // Exact equality means one rise and one fall. A repeated notification, such as true, true,
    // false, would fail here.
    EXPECT_EQ(loading, (std::vector<bool>{true, false}));
    ASSERT_FALSE(progress.empty());
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
    EXPECT_FALSE(tab.canGoBack.get());
    EXPECT_FALSE(tab.canGoForward.get());
    // How many times a load announces a change is left open; the test only needs it to be
    // announced.
    EXPECT_GT(changes, 0);

    load(tab, "/second");
    EXPECT_EQ(tab.title(), "Second page");
    // The order matters as well as the titles: a second visit reported before its own title
    // arrived would carry "First page" again.
    EXPECT_EQ(recorded(tab).visitTitles, (std::vector<std::string>{"First page", "Second page"}))
        << "each visit carries its page's title";
    EXPECT_TRUE(tab.canGoBack.get());
    EXPECT_FALSE(tab.canGoForward.get());

    // The view is moved directly, not through the tab, so the tab has to pick up the change from
    // the view's own signals.
    webkit_web_view_go_back(tab.webView().view());
    // The title and the forward flag can arrive in different turns of the loop, so the wait covers
    // both. Neither holds beforehand: the title is still "Second page" and there is nothing to go
    // forward to.
    ASSERT_TRUE(waitUntil([&] { return tab.title() == "First page" && tab.canGoForward.get(); }));
    EXPECT_FALSE(tab.canGoBack.get());
    EXPECT_EQ(tab.url.get()->absoluteString(), server.url("/first"));
}

TEST_F(BrowserTabPage, StartsLoadingTheAddressItIsMadeWith) {
    server.serve("/start", 200, "text/html", page("Start"));
    BrowserTab& tab = makeTab("/start");
    ASSERT_TRUE(waitUntil([&] { return tab.title() == "Start" && !tab.isLoading.get(); }));
    // One hit and one visit show that the starting address is requested once, not a second time
    // when the tab settles.
    EXPECT_EQ(server.hits("/start"), 1);
    EXPECT_EQ(recorded(tab).visits, std::vector<std::string>{server.url("/start")});
}

TEST_F(BrowserTabPage, EveryFinishedLoadIsReportedReloadsIncluded) {
    server.serve("/page", 200, "text/html", page("Page"));
    BrowserTab& tab = makeTab();
    load(tab, "/page");
    webkit_web_view_reload(tab.webView().view());
    // The address is the same both times, so the second visit can only come from the reload being
    // counted in its own right.
    ASSERT_TRUE(waitUntil([&] { return recorded(tab).visits.size() == 2 && !tab.isLoading.get(); }));
    // Two hits show that the reload went back to the server and was not answered from a cache.
    EXPECT_EQ(server.hits("/page"), 2);
}

TEST_F(BrowserTabPage, AFailedLoadIsNotAVisit) {
    int closedPort = 0;
    {
        // The server exists only to obtain a port number. Its scope ends before the load below, so
        // nothing listens on that port and the connection fails.
        test::TestServer gone;
        closedPort = gone.port();
    }
    BrowserTab& tab = makeTab();
    // The engine's error page is a load of its own, which must not count
    // either: the test waits until it has finished.
    struct Seen {
        bool failed = false;
        bool errorPageStarted = false;
        bool errorPageFinished = false;
    } seen;
    g_signal_connect(
        tab.webView().view(), "load-failed",
        G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer data) -> gboolean {
            static_cast<Seen*>(data)->failed = true;
            // FALSE lets WebKit go on to show its own error page. With TRUE the failure would
            // count as handled, no error page would load and the wait below would run out.
            return FALSE;
        }),
        &seen);
    g_signal_connect(tab.webView().view(), "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                         auto* seen = static_cast<Seen*>(data);
                         // The flags build on each other: a start counts only after the failure,
                         // and a finish only after that start. The failed load also ends with a
                         // finished event, which would otherwise be taken for the error page's.
                         if (seen->failed && event == WEBKIT_LOAD_STARTED)
                             seen->errorPageStarted = true;
                         if (seen->errorPageStarted && event == WEBKIT_LOAD_FINISHED)
                             seen->errorPageFinished = true;
                     }),
                     &seen);
    webkit_web_view_load_uri(tab.webView().view(),
                             ("http://127.0.0.1:" + std::to_string(closedPort) + "/").c_str());
    ASSERT_TRUE(waitUntil([&] { return seen.errorPageFinished && !tab.isLoading.get(); }))
        << "the engine's error page never finished loading";
    roundTrip(tab);
    EXPECT_TRUE(recorded(tab).visits.empty());
    // Both handlers hold the address of a local variable, and matching by that data pointer
    // removes the two in one call before the variable goes away.
    g_signal_handlers_disconnect_by_data(tab.webView().view(), &seen);
}

TEST_F(BrowserTabPage, AServerThatNeverAnswersLeavesTheTabLoadingAndTheLoopRunning) {
    std::vector<SoupServerMessage*> held;
    server.route("/silent", [&](SoupServerMessage* message) {
        // A paused message gets no reply until it is unpaused, so the request stays open. The
        // pointer is kept to let the test answer it at the end.
        soup_server_message_pause(message);
        held.push_back(message);
    });
    BrowserTab& tab = makeTab("/silent");
    ASSERT_TRUE(waitUntil([&] { return !held.empty(); }));
    int ticks = 0;
    // More than 10 ticks at 50 ms each take a little over half a second, during which the loop has
    // to keep serving timers with the request still open.
    Timer ticker = Timer::every(50ms, [&] { ++ticks; });
    // However slowly a busy machine turns the loop, it keeps turning.
    EXPECT_TRUE(waitUntil([&] { return ticks > 10; })) << "the loop stopped while the page hung";
    EXPECT_TRUE(tab.isLoading.get());
    EXPECT_LT(tab.progress.get(), 1.0);
    EXPECT_TRUE(recorded(tab).visits.empty());
    // The optional tells "no answer yet" from an empty answer. The fallback "?" below likewise
    // keeps a missing answer from passing as the expected empty text.
    std::optional<std::string> text;
    tab.pageText(100, [&](std::string result) { text = std::move(result); });
    EXPECT_TRUE(waitUntil([&] { return text.has_value(); }, test::patience));
    EXPECT_EQ(text.value_or("?"), "");
    // Each held request gets an empty 204 answer, so none is still paused when the test ends.
    for (auto* message : held) {
        soup_server_message_set_status(message, 204, nullptr);
        soup_server_message_unpause(message);
    }
}

// One row of the table: the address to open, what the page calls itself, and the title and path
// the tab should then show.
struct DerivedCase {
    const char* address;
    // Null stands for a page without a title element, where the tab has to make a title from the
    // host.
    const char* pageTitle;
    const char* title;
    const char* path;
};

// GoogleTest finds this overload through the type's namespace and uses it to name a failing row;
// without it the row would be printed as raw bytes.
void PrintTo(const DerivedCase& c, std::ostream* os) {
    *os << c.address;
}

class BrowserTabDerived : public test::TabFixture, public ::testing::WithParamInterface<DerivedCase> {};

TEST_P(BrowserTabDerived, TitleAndPathFollowTheAddress) {
    const auto& c = GetParam();
    // The rows use made-up hosts under example.test, so the routing has to be in place before
    // makeTab starts the load.
    routeAllHostsToServer();
    const std::string body =
        c.pageTitle ? page(c.pageTitle) : std::string("<html><body>no title</body></html>");
    server.route("/", [&](SoupServerMessage* message) {
        soup_server_message_set_status(message, 200, nullptr);
        soup_server_message_set_response(message, "text/html", SOUP_MEMORY_COPY, body.data(), body.size());
    });
    // The server is given the path in its encoded form, while the row for it expects the tab to
    // show the decoded "/a b/c".
    for (const char* path : {"/a%20b/c", "/plain"})
        server.serve(path, 200, "text/html", body);
    BrowserTab& tab = makeTab(Url::parse(c.address));
    // Waiting for a visit instead of a title lets one wait serve the rows whose page has no title.
    ASSERT_TRUE(waitUntil([&] { return !recorded(tab).visits.empty(); })) << c.address;
    EXPECT_EQ(tab.title(), c.title);
    EXPECT_EQ(tab.path(), c.path);
    EXPECT_FALSE(tab.isSecure()) << "plain http is never secure";
}

INSTANTIATE_TEST_SUITE_P(
    Addresses,
    BrowserTabDerived,
    ::testing::Values(DerivedCase{"http://www.shop.www.example.test/", nullptr, "shop.example.test", ""},
                      DerivedCase{"http://www.example.test/plain", nullptr, "example.test", "/plain"},
                      DerivedCase{"http://shop.example.test/a%20b/c", nullptr, "shop.example.test", "/a b/c"},
                      DerivedCase{"http://www.example.test/", "Own title", "Own title", ""}),
    [](const ::testing::TestParamInfo<DerivedCase>& info) { return "case" + std::to_string(info.index); });

TEST_F(BrowserTabPage, TheIconFollowsTheHost) {
    server.serve("/one", 200, "text/html", page("One"));
    server.serve("/two", 200, "text/html", page("Two"));
    const std::string png = test::pngImage();
    // The checks below compare pointers, so they ask for this very texture and not for one with
    // equal pixels.
    const auto image = Gdk::Texture::create_from_bytes(Glib::Bytes::create(png.data(), png.size()));
    // The fixture's tabs are private, so they ask the private windows' store.
    FaviconStore::forPrivateWindows().set(image, "127.0.0.1");
    BrowserTab& tab = makeTab();

    load(tab, "/one");
    EXPECT_EQ(tab.favicon.get(), image) << "a cached icon shows as soon as the host is reached";
    load(tab, "/two");
    EXPECT_EQ(tab.favicon.get(), image) << "moving within the host keeps the icon";

    // The same server is reached under another name. Icons are looked up by the host as written,
    // and none is stored for "localhost".
    const std::string other = "http://localhost:" + std::to_string(server.port()) + "/one";
    webkit_web_view_load_uri(tab.webView().view(), other.c_str());
    ASSERT_TRUE(
        waitUntil([&] { return tab.url.get() && tab.url.get()->percentEncodedHost() == "localhost"; }));
    EXPECT_FALSE(tab.favicon.get()) << "another host without a cached icon clears it";

    // Going back brings the icon into view again. Without this step the check after about:blank
    // would pass on the clearing that "localhost" had already caused.
    load(tab, "/one");
    EXPECT_EQ(tab.favicon.get(), image);
    webkit_web_view_load_uri(tab.webView().view(), "about:blank");
    ASSERT_TRUE(waitUntil([&] { return tab.url.get() && tab.url.get()->scheme() == "about"; }));
    EXPECT_FALSE(tab.favicon.get()) << "an address without a host clears it";
}

TEST_F(BrowserTabPage, ReportsNothingAfterItIsGone) {
    server.serve("/page", 200, "text/html", page("Page"));
    BrowserTab& tab = makeTab("/page");
    // This extra reference keeps the view usable after its tab is destroyed, and is given back at
    // the end of the test.
    WebKitWebView* kept = WEBKIT_WEB_VIEW(g_object_ref(tab.webView().view()));
    tabs.clear();  // the view lives on in its container
    ASSERT_TRUE(test::runPendingWork());
    bool finished = false;
    // With the tab gone, the test needs a handler of its own to learn that the load is over.
    const gulong watch = g_signal_connect(kept, "load-changed",
                                          G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer flag) {
                                              if (event == WEBKIT_LOAD_FINISHED)
                                                  *static_cast<bool*>(flag) = true;
                                          }),
                                          &finished);
    webkit_web_view_load_uri(kept, server.url("/page").c_str());
    ASSERT_TRUE(waitUntil([&] { return finished; })) << "the kept view never finished its load";
    g_signal_handler_disconnect(kept, watch);
    // The result is JSON, hence the quotes inside the string. It proves that a page did load, so
    // the absence of visits is not merely the absence of a page.
    ASSERT_EQ(test::evaluatePageJson(kept, "document.title"), "\"Page\"") << "the kept view shows no page";
    ASSERT_TRUE(test::runPendingWork());
    // The record is reached through the fixture's list because the tab reference has been dangling
    // since tabs.clear().
    EXPECT_EQ(records.front()->visits.size(), 0u);
    g_object_unref(kept);
}

}  // namespace
