#include <X11/keysym.h>

#include "NotchFixture.h"
#include "core/BookmarkStore.h"
#include "core/Prefs.h"
#include "core/RealInput.h"

namespace orvo::test {
namespace {

class CommandBarKeys : public NotchTest {
  protected:
    void SetUp() override { start(); }

    // Types a key into the field as real input and lets the bar answer it.
    void press(unsigned long keysym, bool control = false) {
        ASSERT_TRUE(realKey(bar().field(), keysym, control)) << "no test input extension on this display";
        spin(150ms);
    }

    // Visits to one host, so its first letters have a top hit.
    void visitExampleSite() {
        const auto now = BrowserStore::Clock::now();
        std::vector<BrowserStore::Visit> visits;
        for (const char* path : {"/one", "/two", "/three"})
            visits.push_back(
                {Uuid::random(), page(std::string("http://www.example.test") + path), path, now});
        store_->visits.set(visits);
    }
};

TEST_F(CommandBarKeys, ReturnOnATopHitLoadsTheSiteInTheNotchTab) {
    visitExampleSite();
    auto tab = store_->active();
    UriLog log(*tab);
    openBar("");
    type("exa");
    ASSERT_EQ(bar().primaryTitle(), "Go to example.test");
    press(XK_Return);
    EXPECT_FALSE(state().commandOpen.get());
    EXPECT_TRUE(runMainLoopUntil([&] { return log.saw("https://example.test/"); }, 10s))
        << (log.uris.empty() ? "nothing loaded" : log.uris.back());
    EXPECT_EQ(store_->tabs.get().size(), 1u) << "loads in the notch's tab";
}

TEST_F(CommandBarKeys, ReturnOnATypedAddressLoadsItInTheActiveTab) {
    const Url target = page(server_.url("/typed"));
    auto tab = store_->active();
    openBar("");
    type(" " + target.absoluteString() + " ");
    press(XK_Return);
    EXPECT_FALSE(state().commandOpen.get());
    EXPECT_TRUE(runMainLoopUntil([&] { return server_.hits("/typed") == 1 && !tab->isLoading.get(); }, 30s));
    EXPECT_EQ(tab->url.get(), target);
    EXPECT_EQ(store_->active(), tab);
    EXPECT_EQ(store_->tabs.get().size(), 1u);
}

TEST_F(CommandBarKeys, ReturnOnASearchAsksTheEngineInTheActiveTab) {
    const std::string text = "orvo notch & more";
    auto tab = store_->active();
    UriLog log(*tab);
    openBar("");
    type(text);
    ASSERT_EQ(bar().primaryTitle(), "Search “" + text + "”");
    press(XK_Return);
    EXPECT_FALSE(state().commandOpen.get());
    const auto expected = Prefs::searchURL(text);
    ASSERT_TRUE(expected);
    EXPECT_TRUE(runMainLoopUntil([&] { return log.saw(expected->absoluteString()); }, 10s))
        << (log.uris.empty() ? "nothing loaded" : log.uris.back());
    EXPECT_EQ(store_->tabs.get().size(), 1u);
}

TEST_F(CommandBarKeys, ReturnOnABlankFieldDoesNothingAndStaysOpen) {
    auto tab = store_->active();
    UriLog log(*tab);
    openBar("");
    type("   ");
    press(XK_Return);
    EXPECT_TRUE(state().commandOpen.get());
    EXPECT_TRUE(log.uris.empty());
}

TEST_F(CommandBarKeys, ControlReturnHandsTheUntrimmedTextToTheAssistant) {
    for (const std::string& text : {std::string("  what is on my tabs? "), std::string()}) {
        openBar("");
        type(text);
        press(XK_Return, true);
        EXPECT_FALSE(state().commandOpen.get()) << text;
        EXPECT_TRUE(state().tavviOpen.get());
        ASSERT_TRUE(state().pendingQuestion.get()) << text;
        EXPECT_EQ(*state().pendingQuestion.get(), text);
        state().pendingQuestion.set(std::nullopt);
    }
}

TEST_F(CommandBarKeys, EscapeClosesAndKeepsTheText) {
    openBar("half typed");
    press(XK_Escape);
    EXPECT_FALSE(state().commandOpen.get());
    EXPECT_EQ(state().query.get(), "half typed");
    EXPECT_FALSE(bar().field().is_focus()) << "keys go back to the page";
}

TEST_F(CommandBarKeys, TabAndRightAcceptTheCompletionInTheSitesOwnCase) {
    visitExampleSite();
    for (unsigned long key : {XK_Tab, XK_Right}) {
        openBar("");
        type("EXA");
        ASSERT_EQ(bar().ghost(), "mple.test");
        EXPECT_EQ(bar().keyHint(), "tab ⇥");
        press(key);
        EXPECT_EQ(state().query.get(), "EXAmple.test");
        EXPECT_EQ(bar().field().get_text(), "EXAmple.test");
        EXPECT_TRUE(bar().field().is_focus()) << "the caret stays in the field";
        EXPECT_TRUE(state().commandOpen.get());
        EXPECT_EQ(bar().ghost(), "");
        EXPECT_EQ(bar().keyHint(), "esc");
        state().commandOpen.update(false);
    }
}

TEST_F(CommandBarKeys, TabWithoutACompletionIsLeftToTheWindow) {
    openBar("");
    type("zzz");
    ASSERT_EQ(bar().ghost(), "");
    press(XK_Tab);
    EXPECT_EQ(state().query.get(), "zzz");
    EXPECT_FALSE(bar().field().is_focus()) << "Tab moved the focus on";
}

TEST_F(CommandBarKeys, UpAndDownMoveTheSelectionWithinTheRows) {
    const auto now = BrowserStore::Clock::now();
    std::vector<BrowserStore::Visit> visits;
    for (int i = 0; i < 6; ++i)
        visits.push_back({Uuid::random(), page(server_.url("/today" + std::to_string(i))),
                          "Today " + std::to_string(i), now - std::chrono::seconds(60 - i)});
    store_->visits.set(visits);
    openBar("");
    // An empty field lists the last four of today's pages.
    ASSERT_EQ(bar().entries().size(), 4u);
    EXPECT_EQ(bar().sectionHeaders(), std::vector<std::string>{"EARLIER TODAY"});

    press(XK_Up);
    EXPECT_EQ(bar().selection(), -1) << "Up at the top stays there";
    EXPECT_TRUE(bar().primaryButton().has_css_class("highlighted"));
    const int downs[] = {0, 1, 2, 3, 3};
    for (int expected : downs) {
        press(XK_Down);
        EXPECT_EQ(bar().selection(), expected);
    }
    EXPECT_FALSE(bar().primaryButton().has_css_class("highlighted"));
    EXPECT_TRUE(bar().rowButtons()[3]->get_child()->has_css_class("selected"));
    press(XK_Up);
    EXPECT_EQ(bar().selection(), 2);
    EXPECT_TRUE(bar().field().is_focus());

    // Return runs the selected row: the third newest of today's pages.
    auto tab = store_->active();
    press(XK_Return);
    EXPECT_FALSE(state().commandOpen.get());
    EXPECT_TRUE(runMainLoopUntil([&] { return server_.hits("/today3") == 1; }, 30s));
    EXPECT_TRUE(runMainLoopUntil([&] { return tab->url.get() == page(server_.url("/today3")); }, 30s));
}

TEST_F(CommandBarKeys, TypingAfterMovingTheSelectionGivesReturnToThePrimaryRow) {
    const Url target = page(server_.url("/primary"));
    store_->visits.set(
        {{Uuid::random(), page(server_.url("/elsewhere")), "Elsewhere", BrowserStore::Clock::now()}});
    openBar("");
    press(XK_Down);
    ASSERT_EQ(bar().selection(), 0);
    type(target.absoluteString());
    EXPECT_EQ(bar().selection(), -1);
    press(XK_Return);
    EXPECT_TRUE(runMainLoopUntil([&] { return server_.hits("/primary") == 1; }, 30s));
    EXPECT_EQ(server_.hits("/elsewhere"), 0);
}

TEST_F(CommandBarKeys, DownWithoutRowsKeepsNoSelection) {
    openBar("");
    ASSERT_TRUE(bar().entries().empty());
    press(XK_Down);
    EXPECT_EQ(bar().selection(), -1);
}

// Rows of an imported bookmark list: a script address is listed but never
// run; a web address loads.
TEST_F(CommandBarKeys, BookmarkRowsLoadOnlyPageAddresses) {
    struct Case {
        const char* address;
        bool loads;
    };
    const Url web = page(server_.url("/marked"));
    const Case cases[] = {{"javascript:document.title='ran'", false}, {web.absoluteString().c_str(), true}};
    for (const Case& c : cases) {
        auto url = Url::parse(c.address);
        ASSERT_TRUE(url) << c.address;
        store_->bookmarks().add({{*url, "Zebra mark"}});
        auto tab = store_->active();
        UriLog log(*tab);
        openBar("");
        type("zebra");
        ASSERT_FALSE(bar().entries().empty()) << c.address;
        ASSERT_EQ(bar().entries().front().section, "Bookmarks");
        press(XK_Down);
        press(XK_Return);
        if (c.loads) {
            EXPECT_FALSE(state().commandOpen.get());
            EXPECT_TRUE(runMainLoopUntil([&] { return server_.hits("/marked") == 1; }, 30s));
        } else {
            EXPECT_TRUE(state().commandOpen.get()) << "the refused row leaves the bar open";
            spin(300ms);
            EXPECT_TRUE(log.uris.empty()) << log.uris.front();
        }
        for (const auto& bookmark : store_->bookmarks().items())
            store_->bookmarks().remove(bookmark);
        state().commandOpen.update(false);
    }
}

}  // namespace
}  // namespace orvo::test
