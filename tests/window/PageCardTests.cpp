/*
 * Tests the page area of a browser window, from the arithmetic of the split to real drags and
 * clicks on a mapped stage. A test changes the store or findOpen_, and the card built on them
 * follows. The fixture makes the store, then the card, and show puts the card on a stage, which
 * anything about mapping, sizes or pixels needs. What the card holds is checked right after a
 * change, while loads, layout and painting arrive through the main loop and are waited for up to
 * test::patience.
 */
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtkmm.h>
#include <webkit/webkit.h>

#include "core/BrowserStore.h"
#include "core/BrowserTab.h"
#include "core/RealInput.h"
#include "kit/PillButton.h"
#include "library/LibraryView.h"
#include "notch/BrowserFindBar.h"
#include "platform/MainLoop.h"
#include "support/Frames.h"
#include "support/Limits.h"
#include "support/TestServer.h"
#include "support/WidgetRender.h"
#include "window/BrowserNewTabPage.h"
#include "window/BrowserPageCard.h"
#include "window/BrowserPageContent.h"
#include "window/BrowserSplitPages.h"
#include "window/PageCardFrame.h"
#include "window/SplitLayout.h"
#include "window/WebViewHost.h"
#include "window/WebViewParking.h"

using namespace orvo;
using namespace std::chrono_literals;

namespace {

// ---------------------------------------------------------------------------
// The split's widths and the divider's share, worked out by hand.

struct WidthCase {
    // The width is the whole row with the divider in it, and the fraction is the share asked for
    // the left pane. The divider has no field of its own; it is covered by the sum of the three
    // parts.
    double width;
    double fraction;
    double left;
    double right;
};

class SplitWidths : public testing::TestWithParam<WidthCase> {};

// Besides the expected panes, this checks that no part is negative and that nothing is lost: at
// 1014 and 0.5 the parts are 500, 14 and 500. At a width of 10 both panes are 0, so the divider
// must shrink to 10.
TEST_P(SplitWidths, FollowTheMinimumPaneRules) {
    const WidthCase c = GetParam();
    const SplitLayout layout = SplitLayout::make(c.width, c.fraction);
    EXPECT_DOUBLE_EQ(layout.left, c.left);
    EXPECT_DOUBLE_EQ(layout.right, c.right);
    EXPECT_GE(layout.left, 0);
    EXPECT_GE(layout.divider, 0);
    EXPECT_GE(layout.right, 0);
    EXPECT_DOUBLE_EQ(layout.left + layout.divider + layout.right, c.width) << "the row is shared exactly";
}

// T is W less the 14 pixels of the divider. Where both panes cannot have 260, the right one comes
// first: at W = 300, T is 286 and the left pane gets 286 - 260 = 26; at W = 200, T is 186 and goes
// to the right pane whole.
INSTANTIATE_TEST_SUITE_P(PageCard,
                         SplitWidths,
                         testing::Values(
                             // W = 1014, T = 1000.
                             WidthCase{1014, 0.5, 500, 500},
                             WidthCase{1014, 0.2, 260, 740},  // 200 is raised to 260
                             WidthCase{1014, 0.8, 740, 260},  // 800 is lowered to T - 260
                             WidthCase{1014, 0.3, 300, 700},
                             // W = 514, T = 500: every share gives 240 and 260.
                             WidthCase{514, 0.2, 240, 260},
                             WidthCase{514, 0.5, 240, 260},
                             WidthCase{514, 0.8, 240, 260},
                             // Exactly two minimum panes.
                             WidthCase{534, 0.5, 260, 260},
                             // Narrow windows: the right pane keeps what it can, the left one
                             // shrinks to nothing but never below.
                             WidthCase{300, 0.5, 26, 260},
                             WidthCase{274, 0.5, 0, 260},
                             WidthCase{200, 0.5, 0, 186},
                             WidthCase{15, 0.5, 0, 1},
                             WidthCase{10, 0.5, 0, 0},
                             WidthCase{0, 0.5, 0, 0}));

struct ShareCase {
    // x is the pointer's place measured from the left edge of the row. It may lie outside the row
    // during a drag, which the cases -40 and 5000 cover.
    double x;
    double width;
    double fraction;
};

class DividerShare : public testing::TestWithParam<ShareCase> {};

TEST_P(DividerShare, IsThePointerOverTheWidthWithinBounds) {
    const ShareCase c = GetParam();
    EXPECT_DOUBLE_EQ(SplitLayout::fractionAt(c.x, c.width), c.fraction);
}

// The share is taken of the whole width and not of T: 304.2 / 1014 is 0.3. The result is held
// between 0.2 and 0.8.
INSTANTIATE_TEST_SUITE_P(PageCard,
                         DividerShare,
                         testing::Values(ShareCase{100, 1014, 0.2},  // 0.099 raised
                                         ShareCase{950, 1014, 0.8},  // 0.937 lowered
                                         ShareCase{507, 1014, 0.5},
                                         ShareCase{304.2, 1014, 0.3},
                                         ShareCase{-40, 1014, 0.2},
                                         ShareCase{5000, 1014, 0.8}));

// ---------------------------------------------------------------------------
// A window's store and its page card on a stage of a given width, over pages
// from a local server.

class PageCardTest : public testing::Test {
  protected:
    PageCardTest() : profile_{Uuid::random(), "Cards", "person", 0} {}

    void SetUp() override {
        store_ = std::make_unique<BrowserStore>(false, profile_);
        // The card is given the store and findOpen_ and follows both, so they have to exist before
        // it and outlive it.
        card_ = std::make_unique<BrowserPageCard>(*store_, findOpen_, [](const std::string&) {});
    }

    // Taken down from the outside in: the stage holds the card, and the card follows the store, so
    // the reverse order would leave one of them with something already destroyed.
    void TearDown() override {
        stage_.reset();
        card_.reset();
        store_.reset();
    }

    // An ASSERT here returns from show alone; the test that called it goes on. The new stage is
    // built before the old one is released, so a test that already has a stage must reset it
    // first.
    void show(int width, int height = 500) {
        stage_ = std::make_unique<test::Stage>(*card_, width, height);
        ASSERT_TRUE(card_->get_mapped());
    }

    Url page(const std::string& name) { return *Url::parse(server_.servePage(name)); }

    // Opens a page in a new tab and waits until it has loaded.
    BrowserStore::TabPtr open(const std::string& name, bool select) {
        // The check in here is an EXPECT because an ASSERT cannot be used in a function that
        // returns a value. The tab is returned even if its load failed.
        auto tab = store_->newTab(page(name), select);
        EXPECT_TRUE(loaded(*tab)) << name;
        return tab;
    }

    // Three conditions, because a tab that has not started yet is not loading either; the address
    // and the full progress tell a finished load from one that has yet to begin. Gives false when
    // the time runs out.
    static bool loaded(const BrowserTab& tab) {
        return runMainLoopUntil(
            [&] { return tab.url.get() && !tab.isLoading.get() && tab.progress.get() >= 1.0; }, test::patience);
    }

    // Lets the card lay out and draw what changed.
    void settle() { ASSERT_TRUE(test::waitForFrames(*card_)) << "the card's window drew no frames"; }

    // Whether the tab's web view is on screen inside `host`.
    static bool shownIn(const BrowserTab& tab, const WebViewHost& host) {
        // Asking a tab for webView makes one if it has none, so this helper and parked both change
        // an idle new tab. Use hasWebView where that matters.
        Gtk::Widget& view = tab.webView().widget();
        return view.get_parent() == &host && view.get_mapped();
    }

    // Whether the tab's web view waits, rooted but not drawn, in the parking.
    bool parked(const BrowserTab& tab) {
        // Looks at the stage's window, so it may be called only after show. The root is compared
        // because a web view outside any window would also count as not mapped.
        Gtk::Widget& view = tab.webView().widget();
        return view.get_parent() == &card_->parking() && view.get_root() == &stage_->window() &&
               !view.get_mapped();
    }

    // Runs a script in the page and gives its result as text.
    static std::string evaluate(const BrowserTab& tab, const std::string& script) {
        // The result is owned jointly by this function and the callback. If the wait runs out and
        // the function returns, a late callback still has a valid place to write to, and it then
        // frees its own holder.
        auto result = std::make_shared<std::optional<std::string>>();
        auto* keep = new std::shared_ptr<std::optional<std::string>>(result);
        webkit_web_view_evaluate_javascript(
            tab.webView().view(), script.c_str(), -1, nullptr, nullptr, nullptr,
            [](GObject* object, GAsyncResult* async, gpointer data) {
                auto* slot = static_cast<std::shared_ptr<std::optional<std::string>>*>(data);
                GError* error = nullptr;
                // The value is null when the script failed. The text then begins with "error: ",
                // so a comparison in a test fails with a readable reason instead of an empty
                // string.
                JSCValue* value =
                    webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(object), async, &error);
                if (value) {
                    char* text = jsc_value_to_string(value);
                    **slot = text;
                    g_free(text);
                    g_object_unref(value);
                } else {
                    **slot = std::string("error: ") + (error ? error->message : "?");
                    g_clear_error(&error);
                }
                delete slot;
            },
            keep);
        runMainLoopUntil([&] { return result->has_value(); }, test::patience);
        // Reached without a value only if the callback did not come in time.
        return result->value_or("no answer");
    }

    // Two loaded tabs side by side, "a" left and selected, "b" right.
    std::array<BrowserStore::TabPtr, 2> pairUp() {
        // The order of the two ids in split decides the sides: the first is the left pane. A
        // second call opens two further tabs and replaces the pair.
        auto a = open("a", true);
        auto b = open("b", false);
        store_->split.set({a->id(), b->id()});
        return {a, b};
    }

    test::TestServer server_;
    Profile profile_;
    Published<bool> findOpen_{false};
    std::unique_ptr<BrowserStore> store_;
    std::unique_ptr<BrowserPageCard> card_;
    std::unique_ptr<test::Stage> stage_;
};

// ---------------------------------------------------------------------------
// What the card shows.

TEST_F(PageCardTest, LibraryWinsOverThePairAndThePairOverTheSinglePage) {
    show(1014);
    auto a = open("a", true);
    auto b = open("b", false);
    struct Case {
        bool library;
        bool pair;
        BrowserPageCard::Shows shows;
    };
    // The cases run one after another on the same card, so each also tests the change from the one
    // before. The third opens the library over a standing pair, and the fourth removes the pair
    // while the library stays open.
    const Case cases[] = {
        {false, false, BrowserPageCard::Shows::single},
        {false, true, BrowserPageCard::Shows::split},
        {true, true, BrowserPageCard::Shows::library},
        {true, false, BrowserPageCard::Shows::library},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "library " << c.library << ", pair " << c.pair);
        store_->librarySection.set(c.library ? std::optional(LibrarySection::history) : std::nullopt);
        store_->split.set(c.pair ? std::vector<Uuid>{a->id(), b->id()} : std::vector<Uuid>{});
        // Read without running the main loop, so the card has to follow the store within the call
        // to set.
        EXPECT_EQ(card_->shows(), c.shows);
        switch (c.shows) {
            case BrowserPageCard::Shows::library:
                ASSERT_NE(card_->frame(), nullptr);
                ASSERT_NE(card_->library(), nullptr);
                EXPECT_EQ(card_->frame()->content(), card_->library()) << "the card shows the library";
                EXPECT_EQ(card_->splitPages(), nullptr);
                EXPECT_TRUE(parked(*a) && parked(*b)) << "no page is shown";
                EXPECT_EQ(store_->split.get().size(), c.pair ? 2u : 0u) << "the pair is left alone";
                break;
            case BrowserPageCard::Shows::split:
                ASSERT_NE(card_->splitPages(), nullptr);
                EXPECT_EQ(card_->splitPages()->pair()[0], a);
                EXPECT_EQ(card_->splitPages()->pair()[1], b);
                EXPECT_EQ(card_->pageContent(), nullptr);
                break;
            case BrowserPageCard::Shows::single:
                ASSERT_NE(card_->pageContent(), nullptr);
                EXPECT_EQ(card_->pageContent()->tab(), store_->active());
                EXPECT_EQ(card_->splitPages(), nullptr);
                break;
        }
    }
}

TEST_F(PageCardTest, ClosingTheLibraryBringsThePairBackAtAnEvenSplit) {
    show(1014);
    pairUp();
    ASSERT_NE(card_->splitPages(), nullptr);
    // dragTo works with the width of the view, so the layout has to be done first. 100 / 1014 is
    // about 0.099, which is raised to 0.2.
    ASSERT_TRUE(runMainLoopUntil([&] { return card_->splitPages()->get_width() == 1014; }, test::patience));
    card_->splitPages()->dragTo(100);
    EXPECT_DOUBLE_EQ(card_->splitPages()->fraction(), 0.2);

    store_->librarySection.set(LibrarySection::bookmarks);
    EXPECT_EQ(card_->splitPages(), nullptr);
    store_->librarySection.set(std::nullopt);
    ASSERT_NE(card_->splitPages(), nullptr);
    // The view was dropped for the library and made anew, and the fraction went with it, so the
    // split starts again at one half: (1014 - 14) / 2 = 500 for each pane.
    EXPECT_DOUBLE_EQ(card_->splitPages()->fraction(), 0.5);
    ASSERT_TRUE(
        runMainLoopUntil([&] { return card_->splitPages()->left().get_width() == 500; }, test::patience));
    EXPECT_EQ(card_->splitPages()->right().get_width(), 500);
}

TEST_F(PageCardTest, SelectingAnotherTabReplacesThePageContent) {
    show(800);
    auto a = open("a", true);
    auto b = open("b", false);
    BrowserPageContent* first = card_->pageContent();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->tab(), a);
    ASSERT_TRUE(runMainLoopUntil([&] { return shownIn(*a, first->host()); }, test::patience));
    EXPECT_TRUE(parked(*b));

    store_->select(*b);
    // Fetched again from the card instead of using the earlier pointer, since another tab gets
    // another page content and the old one may be gone.
    ASSERT_NE(card_->pageContent(), nullptr);
    EXPECT_EQ(card_->pageContent()->tab(), b);
    ASSERT_TRUE(runMainLoopUntil([&] { return shownIn(*b, card_->pageContent()->host()); }, test::patience));
    EXPECT_TRUE(parked(*a)) << "the page that left the card waits in the window";
}

TEST_F(PageCardTest, WithoutAnActiveTabTheCardIsEmptyAndWhite) {
    show(400, 300);
    // Clears the selection but leaves the tabs in place, so the card has nothing to show although
    // the store is not empty.
    store_->activeID.set(std::nullopt);
    EXPECT_EQ(card_->shows(), BrowserPageCard::Shows::single);
    EXPECT_EQ(card_->pageContent(), nullptr);
    ASSERT_NE(card_->frame(), nullptr);
    EXPECT_EQ(card_->frame()->content(), nullptr);
    // parked asks for the web view and thereby makes one for the idle tab. With no page content to
    // take it, it has to land in the parking.
    for (const auto& tab : store_->tabs.get())
        EXPECT_TRUE(parked(*tab));

    settle();
    auto image = stage_->render();
    ASSERT_NE(image, nullptr);
    // The middle of the stage of 400 by 300.
    const test::Pixel middle = image->at(200, 150);
    EXPECT_EQ(middle.red, 255);
    EXPECT_EQ(middle.green, 255);
    EXPECT_EQ(middle.blue, 255);
    // The rounded corner leaves its outermost pixel unfilled.
    const test::Pixel corner = image->at(0, 0);
    EXPECT_FALSE(corner.red == 255 && corner.green == 255 && corner.blue == 255 && corner.alpha == 255);
}

// A page that fills its view with one colour, for reading the card's corners.
static bool isRed(const test::Pixel& p) {
    // Limits instead of exact values leave room for small differences in painting. Full alpha is
    // required, so a half-transparent pixel on a rounded edge does not count as the page.
    return p.red > 200 && p.green < 60 && p.blue < 60 && p.alpha == 255;
}

// The page shows with rounded corners wherever it is: alone, the card's own
// corners round it; in a split pane, below the pane's header, the page's own
// top corners are rounded too.
TEST_F(PageCardTest, ThePageShowsWithRoundedCornersAloneAndInASplitPane) {
    for (const char* path : {"/red", "/red2"})
        server_.serve(path, 200, "text/html", "<html><body style='margin:0;background:#ff0000'></body></html>");
    show(1014, 500);
    auto a = store_->newTab(*Url::parse(server_.url("/red")), true);
    ASSERT_TRUE(loaded(*a));
    auto b = store_->newTab(*Url::parse(server_.url("/red2")), false);
    ASSERT_TRUE(loaded(*b));

    // The card's corner and a point well inside it, in the card's space.
    const auto pixelsAt = [&](Gtk::Widget& area, double x, double y) {
        // The picture is read in the card's coordinates, while the corner and the middle are given
        // in those of the area being checked, so each point is converted first.
        graphene_point_t in = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
        graphene_point_t out{};
        EXPECT_TRUE(gtk_widget_compute_point(area.gobj(), GTK_WIDGET(card_->gobj()), &in, &out));
        return std::pair{static_cast<int>(out.x), static_cast<int>(out.y)};
    };
    const auto check = [&](Gtk::Widget& area, const char* where) {
        SCOPED_TRACE(where);
        const auto [cornerX, cornerY] = pixelsAt(area, 0, 0);
        const auto [middleX, middleY] = pixelsAt(area, area.get_width() / 2.0, area.get_height() / 2.0);
        std::unique_ptr<test::Rendering> image;
        // The web process paints the page a moment after its load.
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                image = stage_->render();
                return image && isRed(image->at(middleX, middleY));
            },
            test::patience));
        // The arc's centre lies 16 pixels in from both edges, so this point belongs to the page.
        // The tested point closest to it, 4,4, is 12 pixels away in both directions, about 17 in a
        // straight line, and so outside a radius of 16.
        EXPECT_TRUE(isRed(image->at(cornerX + 16, cornerY + 16))) << "the page fills its place";
        // Points outside the corner's 16-pixel arc but inside the page's
        // rectangle, clear of a pane's 2-pixel outline.
        for (const auto& [dx, dy] : {std::pair{0, 0}, std::pair{3, 2}, std::pair{2, 3}, std::pair{4, 4}})
            EXPECT_FALSE(isRed(image->at(cornerX + dx, cornerY + dy))) << "the page's corner is rounded at " << dx
                                                                      << "," << dy;
    };

    ASSERT_NE(card_->pageContent(), nullptr);
    check(*card_->pageContent(), "alone");

    store_->split.set({a->id(), b->id()});
    ASSERT_NE(card_->splitPages(), nullptr);
    auto& left = card_->splitPages()->left();
    ASSERT_TRUE(runMainLoopUntil([&] { return shownIn(*a, left.content().host()); }, test::patience));
    settle();
    // Without this the pane's page might share its corner with the card, and the check below would
    // pass thanks to the card's rounding, saying nothing about the page's own.
    ASSERT_GT(pixelsAt(left.content(), 0, 0).second, 0) << "below the pane's header";
    check(left.content(), "in a split pane");
}

TEST_F(PageCardTest, TheNewTabPageCoversOnlyAnIdleTabWithoutAddress) {
    show(800);
    auto fresh = store_->newTab(std::nullopt, true);
    ASSERT_NE(card_->pageContent(), nullptr);
    BrowserNewTabPage* newTabPage = card_->pageContent()->newTabPage();
    ASSERT_NE(newTabPage, nullptr);
    ASSERT_TRUE(runMainLoopUntil([&] { return newTabPage->get_mapped(); }, test::patience));
    EXPECT_FALSE(fresh->hasWebView()) << "an idle new tab has no web view";
    EXPECT_FALSE(card_->pageContent()->host().showsWebView());
    EXPECT_EQ(card_->pageContent()->host().get_first_child(), nullptr);

    // Loading makes the web view, which the page content shows at once.
    BrowserPageContent* content = card_->pageContent();
    fresh->load(page("c"));
    EXPECT_TRUE(fresh->hasWebView());
    EXPECT_EQ(card_->pageContent(), content) << "the same tab keeps its page content";
    EXPECT_TRUE(content->host().showsWebView());
    // Either sign will do, since the loading flag and the address can arrive in either order and a
    // quick load may already be over.
    ASSERT_TRUE(runMainLoopUntil([&] { return fresh->isLoading.get() || fresh->url.get(); }, test::patience));
    EXPECT_EQ(card_->pageContent()->newTabPage(), nullptr) << "gone as soon as the load starts";
    ASSERT_TRUE(loaded(*fresh));
    EXPECT_EQ(card_->pageContent()->newTabPage(), nullptr);
    EXPECT_TRUE(shownIn(*fresh, card_->pageContent()->host()));
}

// A web view that something asks an idle new tab for is made under the
// new-tab page, in the page content's host, not outside the window.
TEST_F(PageCardTest, AWebViewAskedOfANewTabGoesUnderItsNewTabPage) {
    show(800);
    auto fresh = store_->newTab(std::nullopt, true);
    ASSERT_NE(card_->pageContent(), nullptr);
    ASSERT_FALSE(fresh->hasWebView());
    Gtk::Widget& view = fresh->webView().widget();
    EXPECT_EQ(view.get_parent(), &card_->pageContent()->host());
    EXPECT_NE(card_->pageContent()->newTabPage(), nullptr) << "nothing has loaded";

    // Loads through the web view itself and not through the tab, so the tab, and with it the card,
    // has to learn of the load from the view.
    webkit_web_view_load_uri(fresh->webView().view(), page("d").absoluteString().c_str());
    ASSERT_TRUE(loaded(*fresh));
    EXPECT_EQ(card_->pageContent()->newTabPage(), nullptr);
    EXPECT_TRUE(shownIn(*fresh, card_->pageContent()->host()));
}

// The card's one new-tab page goes from new tab to new tab without leaving
// the window, emptied each time, hides under a page and comes back; through
// the library and back it is the same page again.
TEST_F(PageCardTest, TheNewTabPageStaysInTheWindowFromTabToTab) {
    show(800);
    const auto first = store_->active();
    ASSERT_TRUE(first && first->isNewTab());
    // Kept as a plain pointer to compare with later: the test is about the very same widget coming
    // back, not about one that looks the same.
    BrowserNewTabPage* shown = card_->pageContent()->newTabPage();
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(runMainLoopUntil([&] { return shown->get_mapped(); }, test::patience));
    // The page outlives this test's body (the window goes in TearDown), so
    // the watch holds its flag itself.
    auto unrealized = std::make_shared<bool>(false);
    shown->signal_unrealize().connect([unrealized] { *unrealized = true; });

    const auto loadedTab = open("p", false);
    // Each step selects a tab; the page shows exactly over the new tabs.
    struct Step {
        const char* what;
        std::function<BrowserStore::TabPtr()> select;
    };
    const Step steps[] = {
        {"a second new tab", [&] { return store_->newTab(std::nullopt, true); }},
        {"the loaded tab", [&] { store_->select(*loadedTab); return loadedTab; }},
        {"the first new tab", [&] { store_->select(*first); return first; }},
        {"a third new tab", [&] { return store_->newTab(std::nullopt, true); }},
    };
    for (const Step& step : steps) {
        // Text is entered only while the page is visible. On the way to the loaded tab it is
        // hidden with the text still typed, so the step after that shows that it is emptied on its
        // return as well.
        if (shown->get_mapped())
            shown->field().set_text("typed for the tab before");
        const auto tab = step.select();
        ASSERT_EQ(card_->pageContent()->tab(), tab) << step.what;
        // The content changes at once, but the mapping checked below needs a round of layout.
        settle();
        if (tab->isNewTab()) {
            EXPECT_EQ(card_->pageContent()->newTabPage(), shown) << step.what;
            EXPECT_TRUE(shown->get_mapped()) << step.what;
            EXPECT_EQ(shown->field().get_text(), "") << step.what;
            EXPECT_FALSE(shown->askButton().get_sensitive()) << step.what;
        } else {
            EXPECT_EQ(card_->pageContent()->newTabPage(), nullptr) << step.what;
            EXPECT_FALSE(shown->get_mapped()) << step.what;
            EXPECT_TRUE(shownIn(*tab, card_->pageContent()->host())) << step.what;
        }
    }
    EXPECT_FALSE(*unrealized) << "shown and hidden in place, never taken out of the window";

    // The library takes the whole card; afterwards the same page shows again.
    store_->librarySection.set(LibrarySection::history);
    // From here on the page does leave the window, which is why the unrealize flag was read before
    // this point and is not read again.
    EXPECT_EQ(card_->shows(), BrowserPageCard::Shows::library);
    EXPECT_EQ(shown->get_parent(), nullptr);
    store_->librarySection.set(std::nullopt);
    ASSERT_NE(card_->pageContent(), nullptr);
    EXPECT_EQ(card_->pageContent()->newTabPage(), shown);
    EXPECT_TRUE(runMainLoopUntil([&] { return shown->get_mapped(); }, test::patience));
}

// The find bar, open before the card shows its first new tab, stays over
// the new-tab page made after it.
TEST_F(PageCardTest, TheFindBarStaysOverTheNewTabPage) {
    show(800);
    const auto initial = store_->active();
    // The loaded tab is opened and selected before the first one is closed, so the store is left
    // with an active page and no new tab.
    open("f", true);
    store_->close(*initial);
    // A card that has shown no new tab yet.
    stage_.reset();
    // Replaces the fixture's card, which had already shown the store's first new tab. The stage
    // goes before it because it holds the old card.
    card_ = std::make_unique<BrowserPageCard>(*store_, findOpen_, [](const std::string&) {});
    show(800);
    ASSERT_EQ(card_->pageContent()->newTabPage(), nullptr);
    findOpen_.set(true);
    ASSERT_NE(card_->findBar(), nullptr);
    store_->newTab(std::nullopt, true);
    ASSERT_NE(card_->findBar(), nullptr);
    BrowserNewTabPage* shown = card_->pageContent()->newTabPage();
    ASSERT_NE(shown, nullptr);
    // Order among siblings says which is drawn on top only if both have the same parent, so that
    // is settled before the children are listed.
    ASSERT_EQ(shown->get_parent(), card_->findBar()->get_parent());
    // Drawn in order: the content, the new-tab page, the find bar.
    std::vector<Gtk::Widget*> order;
    for (Gtk::Widget* child = shown->get_parent()->get_first_child(); child; child = child->get_next_sibling())
        order.push_back(child);
    const std::vector<Gtk::Widget*> expected{card_->pageContent(), shown, card_->findBar()};
    EXPECT_EQ(order, expected);
}

// ---------------------------------------------------------------------------
// Web views stay in the window and keep their pages.

TEST_F(PageCardTest, AWebViewKeepsItsPageAndHistoryThroughTheSplitAndBack) {
    show(1014);
    auto a = open("a", true);
    // A second address in the same web view, so that there is a history to lose: /a behind, /a2 in
    // front.
    webkit_web_view_load_uri(a->webView().view(), page("a2").absoluteString().c_str());
    ASSERT_TRUE(runMainLoopUntil([&] { return a->canGoBack.get() && !a->isLoading.get(); }, test::patience));
    auto b = open("b", false);
    // A variable on the window object lives as long as the document does. If moving the web view
    // loaded the page again, the mark would be gone, and the server would count a second hit on
    // /a2.
    ASSERT_EQ(evaluate(*a, "window.mark = 'kept'; window.mark"), "kept");

    store_->toggleSideBySide();
    ASSERT_NE(card_->splitPages(), nullptr);
    auto& left = card_->splitPages()->left();
    EXPECT_EQ(left.tab(), a);
    ASSERT_TRUE(runMainLoopUntil([&] { return shownIn(*a, left.content().host()); }, test::patience));
    ASSERT_TRUE(runMainLoopUntil([&] { return shownIn(*b, card_->splitPages()->right().content().host()); },
                                 test::patience));

    // Ends the pair through the store; the selected tab stays on the card and the other goes back
    // to the parking.
    store_->split.set({});
    ASSERT_NE(card_->pageContent(), nullptr);
    ASSERT_TRUE(runMainLoopUntil([&] { return shownIn(*a, card_->pageContent()->host()); }, test::patience));
    EXPECT_TRUE(parked(*b));

    EXPECT_EQ(evaluate(*a, "window.mark"), "kept") << "the page was not loaded again";
    EXPECT_EQ(server_.hits("/a2"), 1);
    EXPECT_EQ(a->url.get()->absoluteString(), server_.url("/a2"));
    EXPECT_TRUE(a->canGoBack.get());
    webkit_web_view_go_back(a->webView().view());
    ASSERT_TRUE(runMainLoopUntil([&] { return a->url.get()->absoluteString() == server_.url("/a"); },
                                 test::patience));
    EXPECT_TRUE(runMainLoopUntil([&] { return a->canGoForward.get(); }, test::patience))
        << "the history came along";
    EXPECT_TRUE(loaded(*a));
}

TEST_F(PageCardTest, ParkedWebViewsLoadInsideTheWindowAndLeaveWithTheirTab) {
    show(800);
    auto a = open("a", true);
    auto background = store_->newTab(page("b"), false);
    EXPECT_TRUE(parked(*background));
    ASSERT_TRUE(loaded(*background)) << "a parked page loads";
    EXPECT_TRUE(parked(*background));

    // The reference is used after the tab has been closed. It stays valid because the test's own
    // pointer keeps the tab, and so its web view, alive.
    Gtk::Widget& view = background->webView().widget();
    store_->close(*background);
    EXPECT_EQ(view.get_parent(), nullptr) << "a closed tab's web view leaves the window";

    // The shown tab's web view leaves as well, from its host.
    auto fresh = open("c", false);
    Gtk::Widget& shown = a->webView().widget();
    ASSERT_TRUE(runMainLoopUntil([&] { return shown.get_mapped(); }, test::patience));
    store_->close(*a);
    EXPECT_EQ(shown.get_parent(), nullptr);
    EXPECT_EQ(card_->pageContent()->tab(), store_->active());
    ASSERT_TRUE(runMainLoopUntil([&] { return shownIn(*store_->active(), card_->pageContent()->host()); },
                                 test::patience));
}

TEST_F(PageCardTest, AHostTakesItsWebViewFromAnotherAndGivesItBack) {
    show(800);
    auto a = open("a", true);
    auto b = open("b", false);
    WebViewParking& parking = card_->parking();
    ASSERT_TRUE(parked(*b));
    {
        // Both hosts are made by hand in nested scopes and belong to no window, so the end of each
        // scope decides when a host is destroyed and what happens to the web view then.
        WebViewHost first(*b, parking);
        EXPECT_TRUE(first.showsWebView());
        {
            WebViewHost second(*b, parking);
            EXPECT_TRUE(second.showsWebView());
            EXPECT_FALSE(first.showsWebView()) << "the other container is left empty";
            EXPECT_EQ(first.get_first_child(), nullptr);
        }
        EXPECT_TRUE(parked(*b)) << "a host that goes away gives the web view back";
        EXPECT_FALSE(first.showsWebView()) << "a host that no longer holds it leaves it alone";
        first.update();
        EXPECT_TRUE(first.showsWebView()) << "an update takes it again";
    }
    EXPECT_TRUE(parked(*b));
    // The page answers as before, so passing from host to host did not disturb it.
    EXPECT_EQ(evaluate(*b, "document.title"), "Page b");
}

// ---------------------------------------------------------------------------
// The side-by-side view.

TEST_F(PageCardTest, TheDividerFollowsARealDragPastItsThreshold) {
    show(1014);
    pairUp();
    BrowserSplitPages* split = card_->splitPages();
    ASSERT_NE(split, nullptr);
    ASSERT_TRUE(runMainLoopUntil([&] { return split->left().get_width() == 500; }, test::patience));
    const char* cursor = nullptr;
    // The name stays null if the divider has no cursor, and the string comparison below then fails
    // as a test instead of crashing.
    if (GdkCursor* c = gtk_widget_get_cursor(split->divider().gobj()))
        cursor = gdk_cursor_get_name(c);
    EXPECT_STREQ(cursor, "ew-resize");
    EXPECT_EQ(split->divider().get_width(), 14);

    // Under the threshold nothing moves.
    ASSERT_TRUE(test::realDrag(split->divider(), 6, 0));
    settle();
    EXPECT_DOUBLE_EQ(split->fraction(), 0.5);

    // The divider's centre is at 507: to x = 100.
    ASSERT_TRUE(test::realDrag(split->divider(), -407, 0));
    // 100 / 1014 is about 0.099 and is held at 0.2. That share of the 1000 pixels beside the
    // divider is 200, which the minimum pane raises to 260.
    ASSERT_TRUE(runMainLoopUntil([&] { return split->left().get_width() == 260; }, test::patience));
    EXPECT_DOUBLE_EQ(split->fraction(), 0.2);
    EXPECT_EQ(split->right().get_width(), 740);

    // Now at 267: to x = 950.
    ASSERT_TRUE(test::realDrag(split->divider(), 683, 0));
    // The centre is at 260 + 7 = 267, and 683 further is 950. 950 / 1014 is about 0.937, held at
    // 0.8; the resulting 800 is lowered to 1000 - 260 = 740 to leave the right pane its minimum.
    ASSERT_TRUE(runMainLoopUntil([&] { return split->left().get_width() == 740; }, test::patience));
    EXPECT_DOUBLE_EQ(split->fraction(), 0.8);
    EXPECT_EQ(split->right().get_width(), 260);
}

TEST_F(PageCardTest, NarrowWindowsNeverGiveAPaneANegativeWidth) {
    show(1014);
    pairUp();
    // From a width that still holds 240 and 260 down to 8, which is less than the divider's usual
    // 14, so that the divider has to give way too.
    for (int width : {514, 300, 120, 8}) {
        SCOPED_TRACE(width);
        // The stage keeps the card at its asked size.
        card_->set_size_request(width, 300);
        BrowserSplitPages* split = card_->splitPages();
        ASSERT_NE(split, nullptr);
        ASSERT_TRUE(runMainLoopUntil([&] { return split->get_width() == width; }, test::patience));
        settle();
        const int left = split->left().get_width();
        const int divider = split->divider().get_width();
        const int right = split->right().get_width();
        EXPECT_GE(left, 0);
        EXPECT_GE(right, 0);
        EXPECT_EQ(left + divider + right, width);
        // Nothing was dragged, so the share is still one half. At 300 this gives 26 and 260, at
        // 120 it gives 0 and 106, as in the table of widths.
        const SplitLayout expected = SplitLayout::make(width, 0.5);
        EXPECT_EQ(left, static_cast<int>(expected.left));
        EXPECT_EQ(right, static_cast<int>(expected.right));
    }
}

TEST_F(PageCardTest, AClickOnAHeaderOrIntoAPageSelectsThatPane) {
    show(1014);
    auto [a, b] = pairUp();
    BrowserSplitPages* split = card_->splitPages();
    ASSERT_NE(split, nullptr);
    SplitPane& left = split->left();
    SplitPane& right = split->right();
    // The clicks below are aimed at real places on the stage, so the panes must have their sizes
    // first.
    ASSERT_TRUE(runMainLoopUntil([&] { return right.content().host().get_width() > 0; }, test::patience));
    EXPECT_TRUE(left.isActive());
    EXPECT_FALSE(right.isActive());

    // Checks the selection in the store, in the panes and in their headers together. The outline
    // is read by its target and not its present strength, so there is no need to wait for it to
    // finish moving.
    auto expectActive = [&](SplitPane& on, SplitPane& off) {
        EXPECT_EQ(store_->activeID.get(), on.tab()->id());
        EXPECT_TRUE(on.isActive());
        EXPECT_FALSE(off.isActive());
        EXPECT_DOUBLE_EQ(on.outlineTarget(), 1.0) << "the sky outline moves with the selection";
        EXPECT_DOUBLE_EQ(off.outlineTarget(), 0.0);
        EXPECT_TRUE(on.header().has_css_class("active")) << "ink, semibold title";
        EXPECT_FALSE(off.header().has_css_class("active"));
        EXPECT_EQ(store_->splitTabs().has_value(), true) << "the pair stays";
    };

    // The keyboard focus stays in the left page throughout the header click,
    // so only the click can select the right pane.
    a->webView().widget().grab_focus();
    settle();
    ASSERT_TRUE(left.isActive());
    // The header's middle is empty space; it selects all the same.
    ASSERT_TRUE(test::realClick(right.header(), false));
    ASSERT_TRUE(runMainLoopUntil([&] { return right.isActive(); }, test::patience));
    expectActive(right, left);

    // A click into the other page selects its pane, whether or not the
    // page still had the keyboard focus.
    ASSERT_TRUE(test::realClick(left.content().host(), false));
    ASSERT_TRUE(runMainLoopUntil([&] { return left.isActive(); }, test::patience));
    expectActive(left, right);

    // Focus moved by the keyboard does the same.
    b->webView().widget().grab_focus();
    ASSERT_TRUE(runMainLoopUntil([&] { return right.isActive(); }, test::patience));
    expectActive(right, left);
    EXPECT_EQ(card_->splitPages(), split) << "selection within the pair keeps the view";
}

TEST_F(PageCardTest, OnlyTheRightPaneClosesTheSplitLeavingTheSelectedTabAlone) {
    show(1014);
    // Run once with each pane selected. The second round starts from the single page the first one
    // left and opens a new pair.
    for (int activePane : {0, 1}) {
        SCOPED_TRACE(activePane);
        auto pair = pairUp();
        // pairUp leaves the left tab selected, so this matters in the second round, where
        // selecting the right tab must not end the pair.
        store_->select(*pair[activePane]);
        BrowserSplitPages* split = card_->splitPages();
        ASSERT_NE(split, nullptr);
        EXPECT_EQ(split->left().closeButton(), nullptr);
        Gtk::Button* close = split->right().closeButton();
        ASSERT_NE(close, nullptr);
        EXPECT_EQ(close->get_tooltip_text(), "Back to one page (Ctrl+Alt+S)");
        // The button needs its size before it can be hit. It belongs to the split view, which the
        // click ends, so neither pointer is used after the click.
        ASSERT_TRUE(runMainLoopUntil([&] { return close->get_width() == 22; }, test::patience));

        ASSERT_TRUE(test::realClick(*close, false));
        ASSERT_TRUE(runMainLoopUntil([&] { return card_->shows() == BrowserPageCard::Shows::single; },
                                     test::patience));
        EXPECT_TRUE(store_->split.get().empty());
        // The tab that was selected stays, whichever side it was on; the close button being in the
        // right pane does not decide which page remains.
        EXPECT_EQ(store_->active(), pair[activePane]);
        ASSERT_NE(card_->pageContent(), nullptr);
        EXPECT_EQ(card_->pageContent()->tab(), pair[activePane]);
        ASSERT_TRUE(runMainLoopUntil([&] { return shownIn(*pair[activePane], card_->pageContent()->host()); },
                                     test::patience));
    }
}

}  // namespace
