#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <gtkmm/window.h>

#include "core/Desk.h"
#include "core/SiteColor.h"
#include "kit/SiteIcon.h"
#include "platform/MainLoop.h"
#include "support/Frames.h"
#include "support/Limits.h"
#include "support/TestEnvironment.h"
#include "support/TestImages.h"
#include "support/TestServer.h"
#include "support/WidgetRender.h"

using namespace orvo;
using namespace std::chrono_literals;

namespace {

constexpr int side = 48;

// Renders the widget as it shows on screen, with the renderer of its window.
Glib::RefPtr<Gdk::Texture> render(Gtk::Widget& widget) {
    const auto image = test::renderShown(widget);
    return image ? image->texture() : nullptr;
}

bool near(const Color& a, const Color& b) {
    auto close = [](int x, int y) { return std::abs(x - y) <= 2; };
    return close(a.red, b.red) && close(a.green, b.green) && close(a.blue, b.blue) &&
           std::abs(a.alpha - b.alpha) < 0.02;
}

}  // namespace

TEST(SiteIconBadge, ShowsTheFirstCharacterUpperCasedOnTheHostsColour) {
    struct Case {
        std::string host;
        std::string letter;
        std::string hex;
    };
    const Case cases[] = {
        {"abc", "A", "#5CB2FF"},                      // 294 % 6 = 0
        {"a", "A", "#A594FF"},                        // 97 % 6 = 1
        {"A", "A", "#9CD3FF"},                        // 65 % 6 = 5
        {"9gag.com", "9", "#9CD3FF"},                 // 725 % 6 = 5
        {"www.example.com", "W", "#6CF0C2"},          // 1516 % 6 = 4
        {"\u00E9cole.fr", "\u00C9", "#FFB547"},       // 914 % 6 = 2
        {"e\u0301t\u00E9.fr", "E\u0301", "#9CD3FF"},  // 1481 % 6 = 5
        {"\u00DFtrasse.de", "SS", "#5CB2FF"},         // 1128 % 6 = 0
        {"", "+", "#E6E8EB"},                         // the hairline colour
    };
    for (const auto& c : cases) {
        const auto badge = SiteIcon::badge(c.host);
        EXPECT_EQ(badge.letter, c.letter) << c.host;
        EXPECT_EQ(badge.color.hex(), c.hex) << c.host;
    }
}

TEST(SiteIconBadge, UsesTheHostAsGivenNotItsKey) {
    // The letter and colour come from the host as written, while the lookup
    // of the icon uses the key; "WWW.Abc" and "abc" share an icon but not a badge.
    EXPECT_EQ(FaviconStore::key("WWW.Abc"), FaviconStore::key("abc"));
    EXPECT_EQ(SiteIcon::badge("WWW.Abc").letter, "W");
    EXPECT_EQ(SiteIcon::badge("WWW.Abc").color, SiteColor::of("WWW.Abc"));
    EXPECT_NE(SiteIcon::badge("WWW.Abc").color, SiteIcon::badge("abc").color);
}

class SiteIconWidget : public testing::Test {
  protected:
    SiteIconWidget() { store.setNetworkBaseForTesting("http", server.port()); }

    void show(SiteIcon& icon) {
        icon.set_halign(Gtk::Align::CENTER);
        icon.set_valign(Gtk::Align::CENTER);
        window.set_child(icon);
        window.present();
        ASSERT_TRUE(
            runMainLoopUntil([&] { return icon.get_mapped() && icon.get_width() == side; }, test::patience));
    }

    test::TestServer server;
    FaviconStore store{test::makeTempDir("site-icon")};
    Gtk::Window window;
};

TEST_F(SiteIconWidget, DrawsTheBadgeUntilTheIconArrivesThenTheIcon) {
    const std::string host = "icon.localhost";
    SiteIcon icon(host, side, true, store);
    show(icon);
    // Made for a host it has never seen, the view starts the store's search.
    ASSERT_TRUE(runMainLoopUntil([&] { return server.hits("/favicon.ico") == 1; }, test::patience));
    EXPECT_FALSE(icon.image());

    auto badge = render(icon);
    ASSERT_TRUE(badge);
    ASSERT_EQ(badge->get_width(), side);
    const Color ground = SiteColor::of(host);
    // Left of the letter, inside the circle: the host's colour.
    EXPECT_TRUE(near(test::pixelAt(badge, side / 8, side / 2), ground)) << test::pixelAt(badge, 6, 24).hex();
    // The corner lies outside the circle.
    EXPECT_EQ(test::pixelAt(badge, 1, 1).alpha, 0.0);
    // The letter is drawn in ink somewhere across the middle.
    bool ink = false;
    for (int x = side / 4; x < side * 3 / 4; ++x)
        for (int y = side / 4; y < side * 3 / 4; ++y)
            ink = ink || near(test::pixelAt(badge, x, y), Desk::ink);
    EXPECT_TRUE(ink);

    // A tab hands in the site's icon: the view redraws with it.
    const auto red = test::solidTexture(16, 16, {255, 0, 0});
    store.set(red, host);
    EXPECT_EQ(icon.image(), red);
    ASSERT_TRUE(test::waitForFrames(icon)) << "the icon's window drew no frames";
    auto drawn = render(icon);
    ASSERT_TRUE(drawn);
    EXPECT_TRUE(near(test::pixelAt(drawn, side / 2, side / 2), (Color{255, 0, 0})));
    EXPECT_TRUE(near(test::pixelAt(drawn, side / 8, side / 2), (Color{255, 0, 0})));
    EXPECT_EQ(test::pixelAt(drawn, 1, 1).alpha, 0.0);
}

TEST_F(SiteIconWidget, FitsAWideIconInsideARoundedSquare) {
    store.set(test::solidTexture(192, 96, {0, 0, 255}), "wide.test");
    SiteIcon icon("wide.test", side, false, store);
    show(icon);
    auto drawn = render(icon);
    ASSERT_TRUE(drawn);
    // Scaled to the full width and half the height, centred.
    EXPECT_TRUE(near(test::pixelAt(drawn, side / 2, side / 2), (Color{0, 0, 255})));
    EXPECT_TRUE(near(test::pixelAt(drawn, 1, side / 2), (Color{0, 0, 255})));
    EXPECT_TRUE(near(test::pixelAt(drawn, side - 2, side / 2), (Color{0, 0, 255})));
    EXPECT_EQ(test::pixelAt(drawn, side / 2, side / 8).alpha, 0.0);
    EXPECT_EQ(test::pixelAt(drawn, side / 2, side * 7 / 8).alpha, 0.0);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(SiteIconWidget, AnEmptyHostShowsAPlusOnTheHairlineWithoutASearch) {
    SiteIcon icon("", side, false, store);
    show(icon);
    auto drawn = render(icon);
    ASSERT_TRUE(drawn);
    EXPECT_TRUE(near(test::pixelAt(drawn, side / 8, side / 2), Desk::line));
    // The store fetches on this loop over loopback: a search it began would
    // have reached the server before a request of the test's own comes back.
    ASSERT_TRUE(test::runPendingWork());
    ASSERT_TRUE(server.roundTrip()) << "the server never answered a request of the test's own";
    EXPECT_TRUE(server.requests().empty());
}

// Each view follows its own host's icon: an icon arriving for another host
// leaves it alone, and after a change of host it follows the new one only.
TEST_F(SiteIconWidget, FollowsOnlyItsOwnHostsIcon) {
    const auto red = test::solidTexture(8, 8, {255, 0, 0});
    const auto blue = test::solidTexture(8, 8, {0, 0, 255});
    store.set(red, "first.test");
    SiteIcon first("first.test", side, false, store);
    SiteIcon second("second.test", side, false, store);
    EXPECT_EQ(first.image(), red);
    EXPECT_FALSE(second.image());

    std::vector<std::string> told;
    auto one = store.onIconChanged("WWW.Second.test", [&] { told.push_back("second"); });
    auto other = store.onIconChanged("first.test", [&] { told.push_back("first"); });
    store.set(blue, "second.test");
    EXPECT_EQ(second.image(), blue);
    EXPECT_EQ(first.image(), red);
    EXPECT_EQ(told, std::vector<std::string>{"second"});

    second.setHost("third.test");
    EXPECT_FALSE(second.image());
    store.set(red, "second.test");
    EXPECT_FALSE(second.image());
    store.set(blue, "www.third.test");
    EXPECT_EQ(second.image(), blue);
    EXPECT_EQ(told, (std::vector<std::string>{"second", "second"}));

    // A view that has gone is no longer told.
    {
        SiteIcon gone("fourth.test", side, false, store);
    }
    store.set(red, "fourth.test");
    one.disconnect();
    other.disconnect();
}
