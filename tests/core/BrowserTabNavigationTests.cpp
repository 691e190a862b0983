#include <gtest/gtest.h>

#include "PageMenu.h"
#include "RealInput.h"
#include "TabFixture.h"
#include "support/Limits.h"

using namespace orvo;
using namespace std::chrono_literals;

namespace {

class BrowserTabNavigation : public test::TabFixture {
  protected:
    // A page with a link to /target, loaded and finished.
    BrowserTab& pageWithLink(const std::string& attributes = "") {
        server.serve("/links", 200, "text/html",
                     "<html><head><title>Links</title></head><body>"
                     "<a id='link' href='/target' " +
                         attributes +
                         ">go</a>"
                         "<form id='form' action='/target'><button id='submit'>send</button></form>"
                         "</body></html>");
        server.serve("/target", 200, "text/html", "<html><head><title>Target</title></head></html>");
        BrowserTab& tab = makeTab();
        load(tab, "/links");
        return tab;
    }

    void click(BrowserTab& tab, const std::string& element, const std::string& modifiers) {
        runPageScript(tab, "document.getElementById('" + element +
                               "').dispatchEvent(new MouseEvent('click', {bubbles: true, cancelable: true, "
                               "view: window, " +
                               modifiers + "}))");
    }
};

// A page that is one big link (or one big submit button, or one big link
// that targets a new window), so a real click in the middle of the view
// lands on it.
std::string wholePage(const std::string& element) {
    const std::string style =
        "style='position:fixed;left:0;top:0;width:100%;height:100%;display:block;margin:0'";
    const std::string body = element == "link" ? "<a href='/target' " + style + ">go</a>"
                             : element == "blank"
                                 ? "<a href='/target' target='_blank' " + style + ">go</a>"
                                 : "<form action='/target'><button " + style + ">send</button></form>";
    return "<html><head><title>Links</title></head><body>" + body + "</body></html>";
}

enum class Outcome { navigates, opensInNewTab, staysAsItIs };

struct ClickCase {
    const char* element;
    unsigned int button;  // 1 primary, 2 middle
    bool control;
    Outcome outcome;
};

void PrintTo(const ClickCase& c, std::ostream* os) {
    *os << (c.control ? "control-" : "") << (c.button == 2 ? "middle-" : "") << "click on " << c.element;
}

class BrowserTabClick : public BrowserTabNavigation, public ::testing::WithParamInterface<ClickCase> {};

// Pages cannot fake modifier keys or buttons with scripted events, so these
// clicks come through the display server as real input.
TEST_P(BrowserTabClick, OnlyAControlOrMiddleClickOnALinkOpensABackgroundTab) {
    const auto& c = GetParam();
    server.serve("/whole", 200, "text/html", wholePage(c.element));
    server.serve("/target", 200, "text/html", "<html><head><title>Target</title></head></html>");
    BrowserTab& tab = makeTab();
    load(tab, "/whole");
    const bool clicked = c.button == 1 ? test::realClick(tab.webView().widget(), c.control)
                                       : test::realClicks(tab.webView().widget(), c.button, 1);
    ASSERT_TRUE(clicked) << "needs an X display with XTest";
    switch (c.outcome) {
        case Outcome::opensInNewTab:
            ASSERT_TRUE(waitUntil([&] { return !recorded(tab).opened.empty(); }, test::patience));
            roundTrip(tab);
            ASSERT_EQ(recorded(tab).opened.size(), 1u) << "one tab for one click";
            ASSERT_TRUE(recorded(tab).opened[0]);
            EXPECT_EQ(recorded(tab).opened[0]->absoluteString(), server.url("/target"));
            break;
        case Outcome::navigates:
            ASSERT_TRUE(waitUntil([&] { return tab.title() == "Target"; }, test::patience));
            EXPECT_TRUE(recorded(tab).opened.empty());
            return;
        case Outcome::staysAsItIs:
            // The click reaches the page before the script that follows it.
            roundTrip(tab);
            EXPECT_TRUE(recorded(tab).opened.empty());
            break;
    }
    EXPECT_EQ(tab.title(), "Links") << "the page stays";
    EXPECT_EQ(tab.url.get()->absoluteString(), server.url("/whole"));
    EXPECT_EQ(server.hits("/target"), 0);
}

INSTANTIATE_TEST_SUITE_P(Clicks,
                         BrowserTabClick,
                         ::testing::Values(ClickCase{"link", 1, false, Outcome::navigates},
                                           ClickCase{"link", 1, true, Outcome::opensInNewTab},
                                           ClickCase{"button", 1, true, Outcome::navigates},
                                           ClickCase{"link", 2, false, Outcome::opensInNewTab},
                                           ClickCase{"blank", 2, false, Outcome::opensInNewTab},
                                           ClickCase{"button", 2, false, Outcome::staysAsItIs}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(BrowserTabNavigation, ScriptedClicksCannotFakeTheControlKey) {
    BrowserTab& tab = pageWithLink();
    click(tab, "link", "ctrlKey: true");
    ASSERT_TRUE(waitUntil([&] { return tab.title() == "Target"; }, test::patience));
    EXPECT_TRUE(recorded(tab).opened.empty());
}

// A page's own script can send an event for the middle button to a link;
// only the user's click with it opens a tab.
TEST_F(BrowserTabNavigation, ScriptedClicksCannotFakeTheMiddleButton) {
    BrowserTab& tab = pageWithLink();
    runPageScript(tab,
                  "document.getElementById('link').dispatchEvent(new MouseEvent('auxclick', "
                  "{bubbles: true, cancelable: true, view: window, button: 1}))");
    roundTrip(tab);
    EXPECT_TRUE(recorded(tab).opened.empty());
}

TEST_F(BrowserTabNavigation, WithoutCallbacksAControlClickOpensNothingAndKeepsThePage) {
    server.serve("/whole", 200, "text/html", wholePage("link"));
    server.serve("/target", 200, "text/html", "<html><head><title>Target</title></head></html>");
    BrowserTab& tab = makeTab();
    load(tab, "/whole");
    tab.onOpenInNewTab = nullptr;
    ASSERT_TRUE(test::realClick(tab.webView().widget(), true));
    // The click reaches the page before the script that follows it.
    roundTrip(tab);
    EXPECT_EQ(tab.title(), "Links");
    EXPECT_EQ(server.hits("/target"), 0);
}

TEST_F(BrowserTabNavigation, LinksThatTargetANewWindowAreNeverLimited) {
    BrowserTab& tab = pageWithLink("target='_blank'");
    for (int i = 0; i < 3; ++i)
        click(tab, "link", "");
    ASSERT_TRUE(waitUntil([&] { return recorded(tab).opened.size() == 3; }, test::patience));
    for (const auto& url : recorded(tab).opened) {
        ASSERT_TRUE(url);
        EXPECT_EQ(url->absoluteString(), server.url("/target"));
    }
    EXPECT_EQ(tab.title(), "Links");
}

// The tabs' clock moves only when the test moves it, so the limit is checked
// at the moments it names however slowly the pages answer.
TEST_F(BrowserTabNavigation, ScriptsOpenAtMostOneWindowPerTabInThreeSeconds) {
    BrowserTab& tab = pageWithLink();
    BrowserTab& other = makeTab();
    load(other, "/links");
    auto now = std::chrono::steady_clock::now();
    for (BrowserTab* t : {&tab, &other})
        t->popupClock = [&now] { return now; };

    // Each request the engine makes of a tab for a window, counted after the
    // tab has decided on it.
    auto askedOf = [](BrowserTab& t) {
        auto count = std::make_shared<int>(0);
        g_signal_connect_data(
            t.webView().view(), "create",
            G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer seen) -> GtkWidget* {
                ++*static_cast<std::shared_ptr<int>*>(seen)->get();
                return nullptr;
            }),
            new std::shared_ptr<int>(count),
            [](gpointer seen, GClosure*) { delete static_cast<std::shared_ptr<int>*>(seen); },
            GConnectFlags(0));
        return count;
    };
    const auto asked = askedOf(tab);
    const auto askedOther = askedOf(other);
    auto open = [&](BrowserTab& t, const std::shared_ptr<int>& count, const std::string& query) {
        const int before = *count;
        EXPECT_EQ(evaluateJson(t, "window.open('/target?" + query + "') === null"), "true")
            << "no window is made";
        ASSERT_TRUE(waitUntil([&] { return *count > before; })) << "the engine never asked for " << query;
    };

    open(tab, asked, "1");
    open(tab, asked, "2");
    open(other, askedOther, "other");
    ASSERT_EQ(recorded(tab).opened.size(), 1u);
    EXPECT_EQ(recorded(tab).opened[0]->absoluteString(), server.url("/target?1"));
    ASSERT_EQ(recorded(other).opened.size(), 1u) << "the limit is per tab";

    now += std::chrono::milliseconds(2999);
    open(tab, asked, "3");
    EXPECT_EQ(recorded(tab).opened.size(), 1u) << "still within three seconds of the first";

    now += std::chrono::milliseconds(2);
    open(tab, asked, "4");
    ASSERT_EQ(recorded(tab).opened.size(), 2u) << "more than three seconds after the first";
    EXPECT_EQ(recorded(tab).opened[1]->absoluteString(), server.url("/target?4"));

    // The three seconds count from the latest window let through.
    now += std::chrono::milliseconds(2999);
    open(tab, asked, "5");
    EXPECT_EQ(recorded(tab).opened.size(), 2u);

    EXPECT_EQ(tab.title(), "Links");
    EXPECT_EQ(server.hits("/target"), 0);
}

// How a page came to be shown, for its visit: a page that the page before
// sent on by itself, or one the user asked for with the tab's commands or a
// real click. Each case starts from a page the user loaded, which sends the
// tab on to /hop by itself; then the case's act leads to one more visit.
struct CauseCase {
    const char* act;
    const char* visited;  // the path of the last visit
    BrowserTab::VisitCause cause;
};

void PrintTo(const CauseCase& c, std::ostream* os) {
    *os << c.act;
}

class BrowserTabVisitCause : public BrowserTabNavigation, public ::testing::WithParamInterface<CauseCase> {};

TEST_P(BrowserTabVisitCause, OnlyTheUsersActsEndARunOfPagesThatSentTheTabOn) {
    const auto& c = GetParam();
    const std::string act = c.act;
    // Each page acts once a session, so none of them goes on for ever.
    const auto once = [](const std::string& name, const std::string& script) {
        return "if (!sessionStorage.getItem('" + name + "')) { sessionStorage.setItem('" + name +
               "', '1'); addEventListener('load', () => setTimeout(() => { " + script + " }, 20)); }";
    };
    std::string hopScript;
    if (act == "the page sets its address")
        hopScript = once("hop", "location = '/next'");
    else if (act == "the page goes back")
        hopScript = once("hop", "history.back()");
    else if (act == "the page reloads itself")
        hopScript = once("hop", "location.reload()");
    server.serve("/start", 200, "text/html",
                 "<html><head><title>Start</title></head><body><script>" +
                     once("start", "location = '/hop'") + "</script></body></html>");
    server.serve("/hop", 200, "text/html",
                 "<html><head><title>Hop</title></head><body style='margin:0'>"
                 "<a href='/next' style='position:fixed;inset:0;display:block'>next</a><script>" +
                     hopScript + "</script></body></html>");
    server.serve("/next", 200, "text/html", "<html><head><title>Next</title></head></html>");
    BrowserTab& tab = makeTab();
    tab.load(*Url::parse(server.url("/start")));
    ASSERT_TRUE(waitUntil([&] { return recorded(tab).visits.size() == 2 && !tab.isLoading.get(); }, test::patience));
    EXPECT_EQ(recorded(tab).visits[1], server.url("/hop"));

    if (act == "a real click")
        ASSERT_TRUE(test::realClick(tab.webView().widget(), false)) << "needs an X display with XTest";
    else if (act == "the tab loads an address")
        tab.load(*Url::parse(server.url("/next")));
    else if (act == "the tab reloads")
        tab.reload();
    else if (act == "the tab goes back")
        tab.goBack();
    ASSERT_TRUE(waitUntil([&] { return recorded(tab).visits.size() == 3 && !tab.isLoading.get(); }, test::patience));
    EXPECT_EQ(recorded(tab).visits[2], server.url(c.visited));
    using Cause = BrowserTab::VisitCause;
    EXPECT_EQ(recorded(tab).visitCauses, (std::vector<Cause>{Cause::user, Cause::page, c.cause}));
}

INSTANTIATE_TEST_SUITE_P(
    Acts,
    BrowserTabVisitCause,
    ::testing::Values(CauseCase{"the page sets its address", "/next", BrowserTab::VisitCause::pageAfterPage},
                      CauseCase{"the page goes back", "/start", BrowserTab::VisitCause::pageAfterPage},
                      CauseCase{"the page reloads itself", "/hop", BrowserTab::VisitCause::pageAfterPage},
                      CauseCase{"a real click", "/next", BrowserTab::VisitCause::user},
                      CauseCase{"the tab loads an address", "/next", BrowserTab::VisitCause::user},
                      CauseCase{"the tab reloads", "/hop", BrowserTab::VisitCause::user},
                      CauseCase{"the tab goes back", "/start", BrowserTab::VisitCause::user}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// The page menu's Stop, in place while the page loads, is the tab's own and
// ends the load: here an image that never finishes arriving.
TEST_F(BrowserTabNavigation, StopInThePagesMenuEndsTheLoad) {
    server.serveStream("/endless", {200, "image/png", {"x"}, 100ms, true});
    server.serve("/loading", 200, "text/html",
                 "<html><head><title>Loading</title></head><body><img src='/endless'></body></html>");
    BrowserTab& tab = makeTab();
    tab.load(*Url::parse(server.url("/loading")));
    ASSERT_TRUE(waitUntil(
        [&] { return tab.title() == "Loading" && tab.isLoading.get() && server.hits("/endless") > 0; },
        test::patience));
    ASSERT_NO_FATAL_FAILURE(test::pickFromPageMenu(tab.webView().widget(), "Stop"));
    ASSERT_TRUE(waitUntil([&] { return !tab.isLoading.get(); }, test::patience));
    EXPECT_TRUE(waitUntil([&] { return server.disconnects("/endless") == 1; }, test::patience))
        << "the image is no longer loaded";
}

// For each entry a page adds to its history the engine keeps a drawing of
// the whole view, for the back and forward swipes. A page that pushes a few
// entries keeps them; a page that pushes a flood of them has its view keep
// none (the window did nothing else, and held hundreds of megabytes of them)
// until it has calmed down, and the other tabs go on as they were.
TEST_F(BrowserTabNavigation, APageThatFloodsItsHistoryHasNoDrawingKeptOfEachEntry) {
    const auto pushing = [](int count) {
        return "<html><head><title>Pushing</title></head><body><script>addEventListener('load', () => {"
               " for (let i = 1; i <= " + std::to_string(count) + "; ++i)"
               " history.pushState({}, '', location.pathname + '?' + i); });</script></body></html>";
    };
    server.serve("/calm", 200, "text/html", pushing(2));
    server.serve("/flood", 200, "text/html", pushing(100));
    const auto keepsDrawings = [&](BrowserTab& tab) {
        WebKitSettings* settings = webkit_web_view_get_settings(tab.webView().view());
        EXPECT_EQ(webkit_settings_get_user_agent(settings),
                  std::string(webkit_settings_get_user_agent(configuration.settings())));
        return webkit_settings_get_enable_back_forward_navigation_gestures(settings) != FALSE;
    };
    const auto shows = [&](BrowserTab& tab, const std::string& path) {
        return waitUntil([&] { return tab.url.get() && tab.url.get()->absoluteString() == server.url(path); },
                         test::patience);
    };

    BrowserTab& calm = makeTab();
    load(calm, "/calm");
    ASSERT_TRUE(shows(calm, "/calm?2"));
    roundTrip(calm);
    EXPECT_TRUE(keepsDrawings(calm));

    BrowserTab& flood = makeTab();
    load(flood, "/flood");
    ASSERT_TRUE(shows(flood, "/flood?100"));
    EXPECT_FALSE(keepsDrawings(flood)) << "a drawing for each of a hundred entries";
    EXPECT_TRUE(keepsDrawings(calm));
    // Once the page has been still for a while its entries are drawn again.
    ASSERT_TRUE(waitUntil([&] { return keepsDrawings(flood); }, test::patience));
}

}  // namespace
