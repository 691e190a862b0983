#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "BrowserWindowFixture.h"
#include "core/PageEvaluation.h"
#include "core/PageMenu.h"
#include "core/RealInput.h"

using namespace orvo;
using namespace orvo::test;

namespace {

// The ways a user opens a link of the page in a new tab without leaving the
// page, each as real input on the window's page.
struct GestureCase {
    const char* name;
    std::function<void(Gtk::Widget& page)> open;
};

void PrintTo(const GestureCase& c, std::ostream* os) {
    *os << c.name;
}

const GestureCase gestureCases[] = {
    {"MiddleClick",
     [](Gtk::Widget& page) { ASSERT_TRUE(realClicks(page, 2, 1)) << "needs an X display with XTest"; }},
    {"PageMenu",
     [](Gtk::Widget& page) { ASSERT_NO_FATAL_FAILURE(pickFromPageMenu(page, "Open Link in New Tab")); }},
};

class LinkGesture : public BrowserWindowTest, public testing::WithParamInterface<GestureCase> {};

// The page stays in front, and the link opens once for each gesture, in a
// tab at the end of the column that is not selected; the user's gestures
// are never held back as a page's requests for windows are, however quick.
TEST_P(LinkGesture, OpensTheLinkInOneBackgroundTabAtTheEndAndThePageStays) {
    openWindow();
    // One big link, so the middle of the page is on it.
    server_.serve("/links", 200, "text/html",
                  "<html><head><title>Links</title></head><body style='margin:0'>"
                  "<a href='/target' style='position:fixed;inset:0;display:block'>go</a></body></html>");
    server_.serve("/target", 200, "text/html", "<html><head><title>Target</title></head></html>");
    const Url links = *Url::parse(server_.url("/links"));
    const Url target = *Url::parse(server_.url("/target"));
    store().open(links.absoluteString(), false);
    auto page = store().active();
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return page->url.get() == links && !page->isLoading.get() && page->title() == "Links"; },
        patience));
    // A second tab before it, so the end of the column is not next to it.
    store().newTab(*Url::parse(server_.servePage("a")), false);
    store().select(*page);
    ASSERT_TRUE(waitForFrames(page->webView().widget())) << "the page drew no frames";

    for (const char* time : {"first", "second, at once"}) {
        SCOPED_TRACE(time);
        const auto before = store().tabs.get();
        ASSERT_NO_FATAL_FAILURE(GetParam().open(page->webView().widget()));
        ASSERT_TRUE(runMainLoopUntil([&] { return store().tabs.get().size() > before.size(); }, patience))
            << "no new tab";
        auto opened = store().tabs.get().back();
        ASSERT_TRUE(runMainLoopUntil([&] { return opened->url.get() == target; }, patience));
        // Whatever else the click set going in the page has reached the
        // window once the page answers a script after it.
        ASSERT_EQ(evaluatePageJson(page->webView().view(), "1"), "1");
        ASSERT_TRUE(runPendingWork());

        const auto after = store().tabs.get();
        ASSERT_EQ(after.size(), before.size() + 1) << "one tab for one gesture";
        EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin())) << "the new tab comes last";
        EXPECT_EQ(store().activeID.get(), page->id()) << "the page's tab stays selected";
        EXPECT_EQ(page->url.get(), links) << "the page stays";
        EXPECT_EQ(page->title(), "Links");
    }
}

INSTANTIATE_TEST_SUITE_P(Gestures,
                         LinkGesture,
                         testing::ValuesIn(gestureCases),
                         [](const testing::TestParamInfo<GestureCase>& info) { return info.param.name; });

}  // namespace
