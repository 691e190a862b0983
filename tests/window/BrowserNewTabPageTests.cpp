/*
 * Exercises the new-tab page from pure functions up to live windows: reducing a history to a row
 * of sites, deriving a tile's label, then clicks, keys, focus and layout on a shown page. Test
 * histories are built oldest first, while the sites and tiles come back newest first. The window
 * tests share a store that the page reads visits from and opens addresses in, so most of them act
 * on one side and check the other. Results that arrive through the main loop are waited for up to
 * a time limit, and the page must go before the store it refers to.
 */
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/BrowserTab.h"
#include "core/RealInput.h"
#include "core/StoreFixture.h"
#include "kit/PillButton.h"
#include "kit/SiteIcon.h"
#include "platform/Records.h"
#include "support/Frames.h"
#include "support/Limits.h"
#include "support/WidgetRender.h"
#include "window/BrowserNewTabPage.h"
#include "window/BrowserNewTabTile.h"

using namespace orvo;
using namespace orvo::test;
using Visit = BrowserStore::Visit;

namespace {

// Builds a history in the order given, oldest first. Dates start an hour ago and step one second,
// so three addresses lie 3600, 3599 and 3598 seconds back, and short lists stay in the past. An
// address that doesn't parse fails the test and is left out instead of being dereferenced.
std::vector<Visit> visitsTo(const std::vector<std::string>& addresses) {
    std::vector<Visit> list;
    auto date = BrowserStore::Clock::now() - std::chrono::hours(1);
    for (const auto& address : addresses) {
        auto url = Url::parse(address);
        EXPECT_TRUE(url) << address;
        if (url)
            list.push_back({Uuid::random(), *url, address, date});
        date += std::chrono::seconds(1);
    }
    return list;
}

// Reduces visits to their URLs, since the ids are random and the dates depend on the clock, so
// neither can be compared with fixed expectations.
std::vector<std::string> addresses(const std::vector<Visit>& visits) {
    std::vector<std::string> list;
    for (const auto& visit : visits)
        list.push_back(visit.url.absoluteString());
    return list;
}

// Twenty visits to twelve hosts, oldest first: each host once, then repeats.
std::vector<std::string> twentyVisitsToTwelveHosts() {
    // The index becomes the path, which tells repeat visits apart. Host a stands at 0, 12, 14 and
    // 17, so its newest visit is a.test/17. Reading backwards, the eight newest hosts are c, l, a,
    // b, e, k, j, i; h, last seen at 7, is the first to miss the row.
    const std::string hosts = "abcdefghijklacaebalc";
    std::vector<std::string> list;
    for (std::size_t i = 0; i < hosts.size(); ++i)
        list.push_back("https://" + std::string(1, hosts[i]) + ".test/" + std::to_string(i));
    return list;
}

struct SitesCase {
    const char* name;
    std::vector<std::string> visits;  // oldest first
    std::vector<std::string> sites;   // the tiles' visits, newest first
};

class RecentSites : public testing::TestWithParam<SitesCase> {};

// Compares whole lists, so order, length and the exact address kept for a host are all checked at
// once.
TEST_P(RecentSites, KeepsTheNewestVisitOfEachHostAsWritten) {
    EXPECT_EQ(addresses(BrowserNewTabPage::recentSites(visitsTo(GetParam().visits))), GetParam().sites);
}

INSTANTIATE_TEST_SUITE_P(
    Cases,
    RecentSites,
    testing::Values(
        SitesCase{"none", {}, {}},
        SitesCase{"wwwAndBareHostAreTwoSites",
                  {"https://www.a.test/1", "https://a.test/2", "https://www.a.test/3"},
                  {"https://www.a.test/3", "https://a.test/2"}},
        SitesCase{"wwwInTheMiddleIsPartOfTheHost",
                  {"https://shop.www.a.test/1", "https://shop.a.test/2"},
                  {"https://shop.a.test/2", "https://shop.www.a.test/1"}},
        SitesCase{"twentyVisitsToTwelveHostsGiveTheEightNewest",
                  twentyVisitsToTwelveHosts(),
                  {"https://c.test/19", "https://l.test/18", "https://a.test/17", "https://b.test/16",
                   "https://e.test/15", "https://k.test/10", "https://j.test/9", "https://i.test/8"}},
        SitesCase{"visitsWithoutAHostMakeNoSite",
                  {"https://a.test/1", "file:///tmp/page.html", "about:blank", "file:///tmp/other.html"},
                  {"https://a.test/1"}},
        SitesCase{"hostsCompareAsExactStrings",
                  {"https://a.test/1", "https://a.test./2", "https://b.test/3", "http://a.test:8080/4"},
                  {"http://a.test:8080/4", "https://b.test/3", "https://a.test./2"}},
        SitesCase{
            "eightHostsFillTheRowANinthPushesOutTheOldest",
            {"https://1.test/", "https://2.test/", "https://3.test/", "https://4.test/", "https://5.test/",
             "https://6.test/", "https://7.test/", "https://8.test/", "https://9.test/"},
            {"https://9.test/", "https://8.test/", "https://7.test/", "https://6.test/", "https://5.test/",
             "https://4.test/", "https://3.test/", "https://2.test/"}}),
    [](const testing::TestParamInfo<SitesCase>& info) { return std::string(info.param.name); });

TEST(NewTabTileLabel, DropsEveryWwwWhereverItStands) {
    const std::pair<const char*, const char*> cases[] = {
        {"a.test", "a.test"},
        {"www.a.test", "a.test"},
        {"shop.www.a.test", "shop.a.test"},
        {"www.www.a.test", "a.test"},
        {"awww.test", "atest"},
        {"wwwwww.a.test", "wwwa.test"},
        {"www", "www"},
    };
    for (const auto& [host, label] : cases)
        EXPECT_EQ(BrowserNewTabTile::labelFor(host), label) << host;
}

// A new-tab page for a window store, shown in a window of its own.
class NewTabPage : public StoreTest {
  protected:
    void SetUp() override { store_ = makeStore(); }
    // The window lets go of the page before the page is deleted, and the page goes while the store
    // it was given still exists. Tests that never call show() have no page here, and the reset
    // then does nothing.
    void TearDown() override {
        pageWindow_.unset_child();
        page_.reset();
        pageWindow_.destroy();
    }

    // The store is held by reference and must outlive the page. Returns once the page is mapped
    // and has a width, because real clicks need a widget with a place on screen. A timeout marks
    // the test failed but still returns the page.
    BrowserNewTabPage& show(BrowserStore& store) {
        page_ = std::make_unique<BrowserNewTabPage>(
            store, [this](const std::string& text) { asked_.push_back(text); });
        pageWindow_.set_default_size(900, 600);
        // The page stays owned by page_; the window merely displays it.
        pageWindow_.set_child(*page_);
        pageWindow_.present();
        EXPECT_TRUE(
            runMainLoopUntil([&] { return page_->get_mapped() && page_->get_width() > 0; }, test::patience));
        return *page_;
    }

    // Each tile as "label <- address of its visit".
    static std::vector<std::string> tiles(const BrowserNewTabPage& page) {
        std::vector<std::string> list;
        for (const auto* tile : page.tiles())
            list.push_back(std::string(tile->label()) + " <- " + tile->visit().url.absoluteString());
        return list;
    }

    // Waits for the tab's address to change, which by itself doesn't prove that a request reached
    // the server; tests that need that also check the server's hit count.
    bool loads(const BrowserTab& tab, const Url& url) {
        return runMainLoopUntil([&] { return tab.url.get() == url; }, test::patience);
    }

    std::unique_ptr<BrowserStore> store_;
    Gtk::Window pageWindow_;
    std::unique_ptr<BrowserNewTabPage> page_;
    // Texts the page passed to its ask callback, in order of arrival.
    std::vector<std::string> asked_;
};

TEST_F(NewTabPage, TilesFollowTheStoresVisits) {
    // The profile's stored history, which the window's store reads.
    Records::writeList(Defaults::standard(), key("browserVisits"),
                       visitsTo({"https://www.a.test/1", "https://a.test/2", "https://www.a.test/3"}));
    // The store from SetUp was built before the records were written, so a new one is made to read
    // them.
    store_ = makeStore();
    auto& newTab = show(*store_);
    // Both hosts shorten to the same label, so the address is what tells the two tiles apart here.
    EXPECT_EQ(tiles(newTab),
              (std::vector<std::string>{"a.test <- https://www.a.test/3", "a.test <- https://a.test/2"}));
    // The badge is the host's own, "www." and all.
    EXPECT_EQ(newTab.tiles()[0]->badge().host(), "www.a.test");
    EXPECT_EQ(newTab.tiles()[1]->badge().host(), "a.test");

    // A page that finishes loading puts its site in front.
    const Url b = page("b");
    store_->open(b.absoluteString(), false);
    // The newest visit is at the back of the store's list, the reverse of the tile order.
    ASSERT_TRUE(runMainLoopUntil([&] { return store_->visits.get().back().url == b; }, test::patience));
    EXPECT_EQ(tiles(newTab),
              (std::vector<std::string>{"127.0.0.1 <- " + b.absoluteString(),
                                        "a.test <- https://www.a.test/3", "a.test <- https://a.test/2"}));

    // No main loop runs between this change and the check, nor for the one below, so the page must
    // update its tiles within the store's change itself.
    store_->clearHistory(std::nullopt);
    EXPECT_TRUE(newTab.tiles().empty());

    // Tiles hidden before come back for new visits.
    store_->visits.set(visitsTo({"https://c.test/1", "https://d.test/2"}));
    EXPECT_EQ(tiles(newTab),
              (std::vector<std::string>{"d.test <- https://d.test/2", "c.test <- https://c.test/1"}));
}

TEST_F(NewTabPage, AWindowWithoutVisitsShowsTheFaceAndTheFieldButNoTiles) {
    auto privateStore = makeStore(true);
    auto& page = show(*privateStore);
    EXPECT_TRUE(page.tiles().empty());
    // Drawable means both visible and mapped, which show() has already waited for.
    EXPECT_TRUE(page.field().is_drawable());
    EXPECT_EQ(std::string(page.field().get_placeholder_text()), "Search, type a site, or ask Tavvi");
}

TEST_F(NewTabPage, ATileOpensItsVisitInTheActiveTab) {
    // Taken first, because the local variable below hides the fixture's page() function.
    const Url a = page("a");
    store_->visits.set({{Uuid::random(), a, "Page a", BrowserStore::Clock::now()}});
    auto& page = show(*store_);
    // Kept from before the click, so the later comparison proves that the same tab was reused and
    // not replaced by another.
    auto tab = store_->active();
    ASSERT_EQ(page.tiles().size(), 1u);
    ASSERT_TRUE(realClick(*page.tiles()[0], false)) << "no XTest on this display";
    ASSERT_TRUE(loads(*tab, a));
    EXPECT_EQ(store_->active(), tab);
    EXPECT_EQ(store_->tabs.get().size(), 1u);
    EXPECT_TRUE(runMainLoopUntil([&] { return server_.hits("/a") > 0; }, test::patience));
}

TEST_F(NewTabPage, ReturnOpensTheTextAsTypedInTheActiveTabAndKeepsIt) {
    auto& page = show(*store_);
    auto tab = store_->active();
    ASSERT_TRUE(tab->isNewTab());

    // Counts activations so the blank case has something to wait for: nothing else is expected to
    // change when it is handled.
    int returns = 0;
    page.field().signal_activate().connect([&] { ++returns; });

    // Blank text is the store's to judge: it resolves to nothing.
    page.field().set_text("   ");
    ASSERT_TRUE(realKey(page, XK_Return, false)) << "no XTest on this display";
    ASSERT_TRUE(runMainLoopUntil([&] { return returns == 1; }, test::patience));
    // Lets work queued by the activation run first; otherwise the checks that nothing loaded could
    // pass too early.
    ASSERT_TRUE(test::runPendingWork());
    EXPECT_TRUE(tab->isNewTab());
    EXPECT_FALSE(tab->isLoading.get());
    EXPECT_EQ(std::string(page.field().get_text()), "   ");

    const Url a = this->page("a");
    // Blanks on both sides show two things at once: the store resolves the text to the plain
    // address, and the field keeps the text untrimmed.
    const std::string typed = "  " + a.absoluteString() + "\t";
    page.field().set_text(typed);
    ASSERT_TRUE(realKey(page, XK_Return, false)) << "no XTest on this display";
    ASSERT_TRUE(loads(*tab, *BrowserStore::resolve(typed)));
    EXPECT_EQ(tab->url.get(), a);
    // The first Return loaded nothing, so the count starts at zero and this one must bring it to
    // one.
    EXPECT_TRUE(runMainLoopUntil([&] { return server_.hits("/a") == 1; }, test::patience));
    EXPECT_EQ(store_->tabs.get().size(), 1u);
    EXPECT_EQ(std::string(page.field().get_text()), typed);
}

TEST_F(NewTabPage, AskTavviTakesAnyTextAndHandsItOnAsTyped) {
    auto& page = show(*store_);
    auto& button = page.askButton();
    EXPECT_EQ(std::string(button.get_label()), "Ask Tavvi");
    EXPECT_EQ(button.style().kind, PillButtonStyle::Kind::prominent);
    EXPECT_FALSE(button.get_sensitive());
    // A click on the disabled button must be delivered yet have no effect.
    ASSERT_TRUE(realClick(button, false)) << "no XTest on this display";
    // The click is handled by the time the window has drawn after it.
    ASSERT_TRUE(test::waitForFrames(page));
    EXPECT_TRUE(asked_.empty());

    // The button follows whether the text is empty, not whether it is blank: one space enables it.
    // The state is read right after the text is set, with no main loop in between.
    page.field().set_text(" ");
    EXPECT_TRUE(button.get_sensitive());
    page.field().set_text("");
    EXPECT_FALSE(button.get_sensitive());

    page.field().set_text("  what is on this page? ");
    ASSERT_TRUE(realClick(button, false));
    ASSERT_TRUE(runMainLoopUntil([&] { return !asked_.empty(); }, test::patience));
    // Comparing the whole list catches trimmed text as well as a second call for one click.
    EXPECT_EQ(asked_, (std::vector<std::string>{"  what is on this page? "}));
    EXPECT_EQ(std::string(page.field().get_text()), "  what is on this page? ");
    // Asking loads nothing.
    EXPECT_TRUE(store_->active()->isNewTab());
}

TEST_F(NewTabPage, TheFieldTakesTheFocusWhenThePageIsShown) {
    Gtk::Window window;
    Gtk::Stack stack;
    Gtk::Button other("Elsewhere");
    // Declared after the stack, so it is destroyed before it. The stack keeps the page while
    // another child is visible, which lets the same page be shown twice.
    BrowserNewTabPage page(*store_, [](const std::string&) {});
    stack.add(other, "other");
    stack.add(page, "page");
    stack.set_visible_child("other");
    window.set_default_size(900, 600);
    window.set_child(stack);
    window.present();
    ASSERT_TRUE(runMainLoopUntil([&] { return other.get_mapped(); }, test::patience));
    // Focus starts outside the page, so finding it in the field later means that showing the page
    // moved it.
    other.grab_focus();
    ASSERT_TRUE(other.has_focus());

    auto inField = [&] {
        auto* focus = window.get_focus();
        // A GTK entry hands the focus to an inner text widget, so a descendant of the field counts
        // too.
        return focus && (focus == &page.field() || focus->is_ancestor(page.field()));
    };
    // The second round proves that focus is taken on every showing, not just the first. The text
    // grows from "a" to "aa", which also fails if taking the focus leaves the old text selected,
    // as the new key would then replace it.
    for (int shown = 0; shown < 2; ++shown) {
        stack.set_visible_child("page");
        EXPECT_TRUE(runMainLoopUntil(inField, test::patience)) << "showing " << shown;
        // Typing goes into the field without a click.
        ASSERT_TRUE(realKey(page, XK_a, false)) << "no XTest on this display";
        EXPECT_TRUE(runMainLoopUntil(
            [&] { return std::string(page.field().get_text()) == std::string(shown + 1, 'a'); },
            test::patience))
            << "showing " << shown;
        stack.set_visible_child("other");
        other.grab_focus();
        // Guards the next round: if the focus were still in the field, the wait would succeed
        // without the page doing anything.
        ASSERT_FALSE(inField());
    }
    window.unset_child();
    window.destroy();
}

// Where a widget lies within the page.
Gdk::Rectangle boundsIn(const Gtk::Widget& widget, Gtk::Widget& page) {
    graphene_rect_t r;
    EXPECT_TRUE(gtk_widget_compute_bounds(const_cast<GtkWidget*>(widget.gobj()), page.gobj(), &r));
    return {static_cast<int>(std::lround(r.origin.x)), static_cast<int>(std::lround(r.origin.y)),
            static_cast<int>(std::lround(r.size.width)), static_cast<int>(std::lround(r.size.height))};
}

// A page width and the field width expected for it, in pixels.
struct WidthCase {
    int page;
    int field;
};

// Takes the parameter through the interface class because the fixture already derives from the
// test base; TestWithParam would bring in a second one.
class NewTabPageWidth : public NewTabPage, public testing::WithParamInterface<WidthCase> {};

TEST_P(NewTabPageWidth, TheFieldFillsTheWidthUpToItsLimitAndTheTilesWrapToFit) {
    std::vector<std::string> eightSites;
    for (int i = 0; i < 8; ++i)
        eightSites.push_back("https://site" + std::to_string(i) + ".test/");
    store_->visits.set(visitsTo(eightSites));
    BrowserNewTabPage page(*store_, [](const std::string&) {});
    // The stage gives the page an exact size, which the check below confirms before any expected
    // position is computed from it.
    Stage stage(page, GetParam().page, 600);
    ASSERT_EQ(page.get_width(), GetParam().page);

    // The field's parent is measured, as it is the box that carries the expected width and height.
    auto& capsule = *page.field().get_parent();
    const auto field = boundsIn(capsule, page);
    EXPECT_EQ(field.get_width(), GetParam().field);
    EXPECT_EQ(field.get_height(), BrowserNewTabPage::fieldHeight);
    // Centred: a 1000 pixel page with a 640 pixel field leaves 180 on the left.
    EXPECT_EQ(field.get_x(), (GetParam().page - GetParam().field) / 2);

    ASSERT_EQ(page.tiles().size(), 8u);
    // Rows of tiles, in order: a row holds what fits between the page's
    // margins, the rows share the tiles evenly, and each is centred.
    const int room = GetParam().page - 2 * BrowserNewTabPage::padding;
    const int step = BrowserNewTabTile::labelWidth + BrowserNewTabPage::tileSpacing;
    // n tiles have n - 1 gaps, so adding one gap to the room lets a plain division by the step
    // count them. The result must be at least 1, since it divides below.
    const int fit = std::min(8, (room + BrowserNewTabPage::tileSpacing) / step);
    // Both divisions round up. If five tiles fit, eight need two rows, and perRow becomes four,
    // giving 4 + 4 and not 5 + 3. If three fit, there are three rows of 3, 3 and 2.
    const int rows = (8 + fit - 1) / fit;
    const int perRow = (8 + rows - 1) / rows;
    int index = 0;
    for (auto* tile : page.tiles()) {
        const auto frame = boundsIn(*tile, page);
        const int column = index % perRow;
        // The last row may be short: with three per row, index 6 starts a row of min(3, 8 - 6) =
        // 2, which is centred by its own width.
        const int inRow = std::min(perRow, 8 - (index / perRow) * perRow);
        const int rowWidth = inRow * BrowserNewTabTile::labelWidth + (inRow - 1) * BrowserNewTabPage::tileSpacing;
        EXPECT_EQ(frame.get_width(), BrowserNewTabTile::labelWidth);
        // One pixel of slack covers rounding when the space left over is odd.
        EXPECT_NEAR(frame.get_x(), (GetParam().page - rowWidth) / 2 + column * step, 1) << index;
        EXPECT_GE(frame.get_x(), 0);
        EXPECT_LE(frame.get_x() + frame.get_width(), GetParam().page) << "a tile is cut at the page's edge";
        EXPECT_GT(frame.get_y(), field.get_y() + field.get_height());
        // The badge sits in the middle of its square, which sits in the middle of the tile.
        const auto& badge = tile->badge();
        const auto square = boundsIn(*badge.get_parent(), page);
        EXPECT_EQ(square.get_width(), BrowserNewTabTile::side);
        EXPECT_EQ(square.get_height(), BrowserNewTabTile::side);
        EXPECT_EQ(square.get_x() - frame.get_x(),
                  (BrowserNewTabTile::labelWidth - BrowserNewTabTile::side) / 2);
        const auto icon = boundsIn(badge, page);
        EXPECT_EQ(icon.get_width(), BrowserNewTabTile::badgeSize);
        EXPECT_EQ(icon.get_x() - square.get_x(),
                  (BrowserNewTabTile::side - BrowserNewTabTile::badgeSize) / 2);
        EXPECT_EQ(icon.get_y() - square.get_y(),
                  (BrowserNewTabTile::side - BrowserNewTabTile::badgeSize) / 2);
        ++index;
    }
    // Later rows lie below earlier ones.
    const auto first = boundsIn(*page.tiles().front(), page);
    const auto last = boundsIn(*page.tiles().back(), page);
    // Checks both directions: several rows must put the last tile lower, and a single row must
    // not.
    EXPECT_EQ(last.get_y() > first.get_y(), rows > 1);
}

// Up to 640 the field is 80 narrower than the page, as in 500 to 420. At 720 both rules give 640,
// and at 1000 the limit holds it there.
INSTANTIATE_TEST_SUITE_P(
    Widths,
    NewTabPageWidth,
    testing::Values(WidthCase{1000, 640}, WidthCase{720, 640}, WidthCase{500, 420}, WidthCase{440, 360}),
    [](const testing::TestParamInfo<WidthCase>& info) { return "page" + std::to_string(info.param.page); });

}  // namespace
