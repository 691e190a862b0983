/*
 * Drives the browser window's tab column with real pointer input and rendered pixels, then checks
 * the rows, the loading ring and the site badge against the tabs behind them. The column tests
 * share a fixture: open a window, build tabs from a short text, act on a row, run the main loop
 * until the store or row has caught up, then read the widgets. Waiting before reading matters
 * because input and page loads arrive through the main loop. The ring and badge tests need no
 * window of tabs; they put one widget on a small stage and sample single pixels of the image.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "TabColumnFixture.h"
#include "core/Desk.h"
#include "core/RealInput.h"
#include "kit/LoadingRing.h"
#include "support/Limits.h"
#include "support/TestImages.h"
#include "support/WidgetRender.h"
#include "window/BrowserSiteBadge.h"

using namespace orvo;
using namespace orvo::test;

namespace {

// Each channel may be off by 2 of 255, which leaves room for rounding in the renderer. Alpha is
// not compared, so callers that care about it check it themselves. A mismatch is recorded without
// ending the test, and `what` tells the samples apart.
void expectColour(const Pixel& p, Color c, const char* what) {
    EXPECT_NEAR(p.red, c.red, 2) << what;
    EXPECT_NEAR(p.green, c.green, 2) << what;
    EXPECT_NEAR(p.blue, c.blue, 2) << what;
}

TEST_F(TabColumnTest, ClickingARowSelectsItsTabWithoutMovingAnyRow) {
    openWindow();
    build("a b c");
    // Taken before the click so that the same text afterwards proves the selection changed while
    // the layout did not.
    const std::string before = outline();
    ASSERT_TRUE(realClick(*row("c"), false));
    ASSERT_TRUE(runMainLoopUntil([&] { return store().activeID.get() == tab("c")->id(); }, test::patience));
    settle();
    EXPECT_EQ(outline(), before);
    EXPECT_TRUE(row("c")->active());
    EXPECT_FALSE(row("a")->active());
}

TEST_F(TabColumnTest, HoverShowsTheCloseButtonOnThatRowOnly) {
    test::InputHold hold;
    openWindow();
    build("a b c");
    // The selected row shows its close button without the pointer.
    EXPECT_TRUE(shown(row("a")->closeButton()));
    // Checked before the pointer moves, so the button seen on this row later can be put down to
    // hovering.
    EXPECT_FALSE(shown(row("b")->closeButton()));

    ASSERT_TRUE(realPointerMove(*row("b")));
    ASSERT_TRUE(runMainLoopUntil([&] { return row("b")->hover(); }, test::patience));
    EXPECT_TRUE(shown(row("b")->closeButton()));
    EXPECT_TRUE(row("b")->has_css_class("hover"));
    EXPECT_FALSE(shown(row("c")->closeButton()));

    ASSERT_TRUE(realPointerMove(*row("c")));
    // Waits for both changes. Row c may gain the hover before b has lost it, and reading b's
    // button in between would fail for no good reason.
    ASSERT_TRUE(runMainLoopUntil([&] { return row("c")->hover() && !row("b")->hover(); }, test::patience));
    EXPECT_FALSE(shown(row("b")->closeButton()));
    EXPECT_TRUE(shown(row("c")->closeButton()));
    EXPECT_TRUE(shown(row("a")->closeButton()));

    // A narrow column shows neither title nor close button, hovered or not.
    view().state().narrow.set(true);
    settle();
    // These are the two rows that showed a close button a moment ago: a because it is selected, c
    // because the pointer is still on it.
    for (const char* n : {"a", "c"}) {
        EXPECT_FALSE(shown(row(n)->closeButton())) << n;
        EXPECT_FALSE(shown(row(n)->titleLabel())) << n;
    }
}

TEST_F(TabColumnTest, CloseButtonClosesThatTabOnlyWithoutSelectingItFirst) {
    openWindow();
    build("a b c");
    // Records each tab that becomes selected from here on. The final state alone could not tell
    // whether b was selected for a moment on its way to being closed.
    std::vector<Uuid> selected;
    store().activeID.signalChanged().connect([&] {
        if (store().activeID.get())
            selected.push_back(*store().activeID.get());
    });
    // The id is kept because b has to be looked up in the column and in the recorded selections
    // after its tab has gone.
    const Uuid b = tab("b")->id();
    ASSERT_TRUE(realPointerMove(*row("b")));
    // The button has to be on screen before it can be clicked, and it appears as a result of the
    // hover.
    ASSERT_TRUE(runMainLoopUntil([&] { return row("b")->hover() && shown(row("b")->closeButton()); },
                                 test::patience));
    settle();
    ASSERT_TRUE(realClick(row("b")->closeButton(), false));
    ASSERT_TRUE(runMainLoopUntil([&] { return store().tabs.get().size() == 2; }, test::patience));
    EXPECT_EQ(name(*store().tabs.get()[0]), "a");
    EXPECT_EQ(name(*store().tabs.get()[1]), "c");
    EXPECT_EQ(column().row(b), nullptr);
    // Closing a tab in the background leaves the selection where it was.
    EXPECT_EQ(store().activeID.get(), tab("a")->id());
    EXPECT_EQ(std::count(selected.begin(), selected.end(), b), 0);

    // The selected row's own button closes the selected tab.
    settle();
    ASSERT_TRUE(realClick(row("a")->closeButton(), false));
    ASSERT_TRUE(runMainLoopUntil([&] { return store().tabs.get().size() == 1; }, test::patience));
    EXPECT_EQ(name(*store().tabs.get()[0]), "c");
}

TEST_F(TabColumnTest, RingShowsWhileLoadingAndTheRowFollowsItsTab) {
    openWindow();
    build("a");
    // The page arrives at once; its image is held back, so the load stays
    // open with part of its progress done.
    server_.serve("/slow", 200, "text/html",
                  "<html><head><title>Slow page</title></head><body><img src=\"/held.png\"></body></html>");
    // Requests for the image wait here, paused, until the test answers them. While one is
    // unanswered the page can't finish loading, so the ring can be examined without racing the
    // load.
    std::vector<SoupServerMessage*> held;
    server_.route("/held.png", [&](SoupServerMessage* message) {
        soup_server_message_pause(message);
        held.push_back(message);
    });
    // Tab a has to finish first, because its ring is expected to be hidden further down.
    ASSERT_TRUE(runMainLoopUntil([&] { return !tab("a")->isLoading.get(); }, test::patience));
    auto slow = store().newTab(*Url::parse(server_.url("/slow")), false);
    settle();
    BrowserTabRow* slowRow = column().row(slow->id());
    ASSERT_NE(slowRow, nullptr);
    // Both conditions are needed: the image request shows the load has got as far as the part that
    // is held back, and the title shows the page's own text has been read.
    ASSERT_TRUE(runMainLoopUntil([&] { return !held.empty() && slow->title() == "Slow page"; }, test::patience));
    ASSERT_TRUE(slow->isLoading.get());
    EXPECT_TRUE(shown(slowRow->ring()));
    // The main loop does not run between the wait and this line, so the two values can be compared
    // exactly.
    EXPECT_DOUBLE_EQ(slowRow->ring().progress(), slow->progress.get());
    EXPECT_EQ(slowRow->titleLabel().get_text(), "Slow page");
    EXPECT_EQ(slowRow->get_tooltip_text(), "Slow page");
    EXPECT_EQ(slowRow->badge().host(), "127.0.0.1");
    EXPECT_FALSE(shown(row("a")->ring()));

    // A 404 is enough: the load ends when the image request is answered, whether or not an image
    // comes. The status has to be set before the message is let go.
    for (auto* message : held) {
        soup_server_message_set_status(message, 404, nullptr);
        soup_server_message_unpause(message);
    }
    ASSERT_TRUE(runMainLoopUntil([&] { return !slow->isLoading.get(); }, test::patience));
    EXPECT_FALSE(shown(slowRow->ring()));
    // The row found at the start is still the one in the column, so title, ring and badge changed
    // in place and no new row was made.
    EXPECT_EQ(column().row(slow->id()), slowRow);
}

TEST_F(TabColumnTest, NewTabPageRowShowsThePlusBadgeAndNewTab) {
    openWindow();
    build("+ a");
    BrowserTabRow* blank = row("+");
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(blank->titleLabel().get_text(), "New tab");
    EXPECT_EQ(blank->badge().host(), "");
    EXPECT_TRUE(blank->badge().showsSiteIcon());
    // The letter is looked up from the host the row's badge reports, which ties this check to the
    // row and not to a literal.
    EXPECT_EQ(SiteIcon::badge(blank->badge().host()).letter, "+");
}

TEST_F(TabColumnTest, PrivateWindowDrawsTheSelectedRowDarkAndTilesWhite) {
    struct Case {
        bool isPrivate;
        Color row;
        Color title;
    };
    // Selected row and title colour for each kind of window. The tile's expected white is the same
    // in both, so it is not in the table.
    const Case cases[] = {{false, {255, 255, 255}, Desk::ink}, {true, {42, 38, 56}, {255, 255, 255}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.isPrivate ? "private" : "normal");
        openWindow(c.isPrivate);
        build("^p a b");
        store().select(*tab("a"));
        settle();
        const auto image = renderShown(column());
        ASSERT_TRUE(image);
        // Takes a point in the widget's own coordinates. The image covers the column, so the point
        // is moved into the column's coordinates and then cut down to a whole pixel.
        auto pixelOf = [&](Gtk::Widget& w, float x, float y) {
            graphene_point_t inside = GRAPHENE_POINT_INIT(x, y), at;
            EXPECT_TRUE(gtk_widget_compute_point(w.gobj(), column().gobj(), &inside, &at));
            return image->at(static_cast<int>(at.x), static_cast<int>(at.y));
        };
        // Inside the fill, clear of the badge, title and rounded corners.
        BrowserTabRow& active = *row("a");
        expectColour(pixelOf(active, active.get_width() * 0.7f, 3), c.row, "selected row");
        auto* tile = column().tile(tab("p")->id());
        expectColour(pixelOf(*tile, tile->get_width() / 2.0f, 3), {255, 255, 255}, "selected tile");
        // Read from the style and not from the image, since the edges of drawn letters blend with
        // the ground. The style gives channels from 0 to 1, hence the factor of 255 below.
        const Gdk::RGBA title = active.titleLabel().get_style_context()->get_color();
        EXPECT_NEAR(title.get_red() * 255, c.title.red, 1);
        EXPECT_NEAR(title.get_alpha(), 1.0, 0.01);
    }
}

// A point on the ring `turn` of the way round, clockwise from the top.
std::pair<int, int> onRing(double turn) {
    // The radius runs to the middle of the line, half a line width inside the edge. Image rows
    // grow downwards, so the cosine is subtracted: a turn of 0 lands straight above the centre,
    // 0.25 to its right and 0.5 below it.
    const double centre = LoadingRing::side / 2.0;
    const double radius = (LoadingRing::side - LoadingRing::lineWidth) / 2;
    const double angle = turn * 2 * std::numbers::pi;
    return {static_cast<int>(std::floor(centre + radius * std::sin(angle))),
            static_cast<int>(std::floor(centre - radius * std::cos(angle)))};
}

TEST(LoadingRing, DrawsTheProgressClockwiseFromTheTopAndAtLeastATenth) {
    struct Case {
        double progress;
        std::vector<double> drawn;
        std::vector<double> empty;
    };
    // The first case shows the minimum: at a progress of 0.05 the point at 0.08 must still be
    // drawn, because the arc covers a tenth, while 0.16 is past it. The other samples also keep a
    // little away from the arc's ends, where a pixel may be partly covered.
    const Case cases[] = {
        {0.05, {0.03, 0.08}, {0.16, 0.5, 0.9}},
        {0.6, {0.05, 0.25, 0.55}, {0.68, 0.8, 0.9}},
        {1.0, {0.1, 0.5, 0.9}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.progress);
        LoadingRing ring;
        ring.setProgress(c.progress);
        Stage stage(ring, LoadingRing::side, LoadingRing::side);
        const auto image = stage.render();
        ASSERT_TRUE(image);
        for (double turn : c.drawn) {
            const auto [x, y] = onRing(turn);
            const Pixel p = image->at(x, y);
            // A pixel on a thin curved line may be partly covered, so it need not be opaque.
            EXPECT_GT(p.alpha, 100) << turn;
            EXPECT_NEAR(p.blue, Desk::sky.blue, 8) << turn;
        }
        for (double turn : c.empty) {
            const auto [x, y] = onRing(turn);
            // Exactly zero, so there is no faint track behind the missing part of the ring.
            EXPECT_EQ(image->at(x, y).alpha, 0) << turn;
        }
    }
}

TEST(BrowserSiteBadge, StretchesAnIconThatIsNotSquareToTheWholeRoundedSquare) {
    const Color red{220, 20, 30};
    // In proportion, 8 x 4 would become 16 x 8 and leave rows 0 to 3 and 12 to 15 bare. The
    // samples at y = 1 and y = 14 fall in those rows.
    BrowserSiteBadge badge("example.com", solidTexture(8, 4, red), 16, FaviconStore::shared());
    Stage stage(badge, 16, 16);
    const auto image = stage.render();
    ASSERT_TRUE(image);
    // Kept in proportion the icon would leave the top and bottom quarters
    // empty; stretched it covers them.
    for (auto [x, y] : {std::pair{8, 1}, {8, 14}, {1, 8}, {14, 8}, {8, 8}}) {
        const Pixel p = image->at(x, y);
        EXPECT_EQ(p.alpha, 255) << x << "," << y;
        expectColour(p, red, "icon");
    }
    // The corners are cut round (radius 16 x 0.22).
    EXPECT_LT(image->at(0, 0).alpha, 128);
    // The radius is 3.52. The middle of a corner pixel lies about 4.27 from the centre of its arc,
    // so less than half of the pixel is covered.
    EXPECT_LT(image->at(15, 15).alpha, 128);
}

TEST(BrowserSiteBadge, WithoutAnIconDrawsTheSiteIconOfItsHostAndTakesAnIconLater) {
    BrowserSiteBadge badge("example.org", {}, 16, FaviconStore::shared());
    Stage stage(badge, 16, 16);
    auto image = stage.render();
    ASSERT_TRUE(image);
    // The letter badge's ground, beside the letter.
    expectColour(image->at(2, 8), SiteIcon::badge("example.org").color, "letter badge");

    const Color green{10, 200, 40};
    badge.setIcon(solidTexture(4, 4, green));
    // The same widget on the same stage is drawn again, so the new icon has to replace the letter
    // without the badge being rebuilt.
    image = stage.render();
    ASSERT_TRUE(image);
    expectColour(image->at(2, 8), green, "icon");
}

}  // namespace
