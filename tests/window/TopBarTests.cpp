#include <algorithm>
#include <cmath>
#include <vector>

#include <libsoup/soup.h>

#include "app/BrowserWindowController.h"
#include "core/Desk.h"
#include "core/DownloadStore.h"
#include "core/RealInput.h"
#include "notch/AddressNotch.h"
#include "notch/AddressNotchBody.h"
#include "support/Frames.h"
#include "support/Limits.h"
#include "support/WidgetRender.h"
#include "updater/UpdatePill.h"
#include "window/BrowserPrivateBadge.h"
#include "window/BrowserWindowFixture.h"
#include "window/DownloadsButton.h"

using namespace orvo;
using namespace orvo::test;

namespace {


class TopBar : public BrowserWindowTest {
  protected:
    // The three navigation buttons as one line: each by its symbol's role,
    // in parentheses while disabled: "(back) forward stop".
    std::string buttons() {
        auto& nav = bar().navButtons();
        auto word = [](const BrowserChromeButton& button, const char* name) {
            return button.enabled() ? std::string(name) : "(" + std::string(name) + ")";
        };
        const bool stop = nav.reloadButton().symbol() == "xmark";
        return word(nav.backButton(), "back") + " " + word(nav.forwardButton(), "forward") + " " +
               word(nav.reloadButton(), stop ? "stop" : "reload");
    }

    bool waitForButtons(const std::string& expected) {
        return runMainLoopUntil([&] { return buttons() == expected; }, test::patience);
    }
};

TEST_F(TopBar, NavigationButtonsFollowTheActiveTabThroughRealLoads) {
    openWindow();
    auto& nav = bar().navButtons();
    ASSERT_TRUE(store().active()->isNewTab());
    EXPECT_EQ(buttons(), "(back) (forward) (reload)");

    load("a");
    EXPECT_TRUE(waitForButtons("(back) (forward) reload")) << buttons();
    load("b");
    EXPECT_TRUE(waitForButtons("back (forward) reload")) << buttons();

    // The buttons act on the tab's own history.
    click(nav.backButton());
    ASSERT_TRUE(finished(*store().active(), page("a")));
    EXPECT_TRUE(waitForButtons("(back) forward reload")) << buttons();
    click(nav.forwardButton());
    ASSERT_TRUE(finished(*store().active(), page("b")));
    EXPECT_TRUE(waitForButtons("back (forward) reload")) << buttons();

    // Selecting another tab shows that tab's state, and the buttons now act
    // on it alone.
    auto other = store().newTab(page("c"), true);
    ASSERT_TRUE(finished(*other, page("c")));
    EXPECT_TRUE(waitForButtons("(back) (forward) reload")) << buttons();
    EXPECT_EQ(nav.tab(), other);
    store().newTab(std::nullopt, true);
    EXPECT_TRUE(waitForButtons("(back) (forward) (reload)")) << buttons();
}

TEST_F(TopBar, TheThirdButtonStopsALoadAndReloadsOnceItHasEnded) {
    std::vector<SoupServerMessage*> held;
    server_.route("/slow", [&](SoupServerMessage* message) {
        soup_server_message_pause(message);
        held.push_back(message);
    });
    openWindow();
    BrowserTab& tab = load("a");
    auto& reload = bar().navButtons().reloadButton();
    EXPECT_EQ(reload.help(), "Reload (Ctrl+R)");

    store().open(server_.url("/slow"), false);
    ASSERT_TRUE(runMainLoopUntil([&] { return !held.empty() && tab.isLoading.get(); }, test::patience));
    EXPECT_TRUE(waitForButtons("(back) (forward) stop")) << buttons();
    EXPECT_EQ(reload.symbol(), "xmark");
    EXPECT_EQ(reload.help(), "Stop");
    EXPECT_EQ(reload.get_tooltip_text(), "Stop");

    click(reload);
    EXPECT_TRUE(runMainLoopUntil([&] { return !tab.isLoading.get(); }, test::patience));
    EXPECT_EQ(reload.symbol(), "arrow.clockwise");
    EXPECT_EQ(reload.help(), "Reload (Ctrl+R)");

    // Not loading now: the same button loads the page again from the server.
    const auto requests = server_.requests().size();
    click(reload);
    EXPECT_TRUE(runMainLoopUntil([&] { return server_.requests().size() > requests; }, test::patience));
    const std::string reloaded = server_.requests().back().path;
    EXPECT_TRUE(reloaded == "/a" || reloaded == "/slow") << reloaded;
    EXPECT_TRUE(runMainLoopUntil([&] { return !tab.isLoading.get() || reloaded == "/slow"; }, test::patience));
    for (auto* message : held) {
        soup_server_message_set_status(message, 204, nullptr);
        soup_server_message_unpause(message);
    }
}

TEST_F(TopBar, HoverFollowsTheRealPointerAlsoOverADisabledButton) {
    test::InputHold hold;
    openWindow();
    auto& back = bar().navButtons().backButton();
    ASSERT_FALSE(back.enabled());
    ASSERT_TRUE(realPointerOver(back)) << "needs an X display with XTest";
    ASSERT_TRUE(runMainLoopUntil([&] { return back.hover(); }, test::patience));
    EXPECT_FALSE(back.showsHoverCircle());

    // Enabled under the pointer, it shows its circle at once.
    load("a");
    load("b");
    ASSERT_TRUE(runMainLoopUntil([&] { return back.enabled(); }, test::patience));
    EXPECT_TRUE(back.hover());
    EXPECT_TRUE(back.showsHoverCircle());

    ASSERT_TRUE(realPointerOver(back, 0, 200));
    ASSERT_TRUE(runMainLoopUntil([&] { return !back.hover(); }, test::patience));
    EXPECT_FALSE(back.showsHoverCircle());
}

struct ChromeLook {
    bool enabled;
    bool hover;
    bool circle;
};

class ChromeButtonLook : public testing::TestWithParam<ChromeLook> {};

// The most opaque pixel inside a square.
int strongest(Rendering& image, int x0, int y0, int x1, int y1) {
    int alpha = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            alpha = std::max(alpha, image.at(x, y).alpha);
    return alpha;
}

TEST_P(ChromeButtonLook, HoverCircleOnlyWhileEnabledAndFadedSymbolWhileDisabled) {
    const ChromeLook look = GetParam();
    BrowserChromeButton reference("arrow.left", "Back", true, {});
    BrowserChromeButton button("arrow.left", "Back", look.enabled, {});
    button.setHover(look.hover);
    EXPECT_EQ(button.showsHoverCircle(), look.circle);

    Stage referenceStage(reference, 32, 32);
    auto plain = referenceStage.render();
    Stage stage(button, 32, 32);
    auto drawn = stage.render();
    ASSERT_EQ(drawn->width(), 32);

    // The button draws on a clear ground. Outside the circle (the corner)
    // nothing is drawn; inside it, left of the symbol, the circle's ink at
    // 7% is, while the circle shows.
    EXPECT_EQ(drawn->at(0, 0).alpha, 0);
    const Pixel insideCircle = drawn->at(5, 16);
    if (look.circle) {
        EXPECT_NEAR(insideCircle.alpha, 0.07 * 255, 3);
        EXPECT_NEAR(insideCircle.red, Desk::ink.red, 6);
    } else {
        EXPECT_EQ(insideCircle.alpha, 0);
    }

    // The symbol: as strong as an enabled one, or at 35% opacity.
    const int full = strongest(*plain, 8, 8, 24, 24);
    ASSERT_GT(full, 200) << "the symbol was not drawn";
    const double opacity = double(strongest(*drawn, 8, 8, 24, 24)) / full;
    EXPECT_NEAR(opacity, look.enabled ? 1.0 : BrowserChromeButton::disabledOpacity, 0.05);
}

INSTANTIATE_TEST_SUITE_P(States,
                         ChromeButtonLook,
                         testing::Values(ChromeLook{true, false, false},
                                         ChromeLook{true, true, true},
                                         ChromeLook{false, true, false},
                                         ChromeLook{false, false, false}));

TEST(ChromeButton, ClicksRunTheActionOnlyWhileEnabledAndHoverOutlivesDisabling) {
    int clicks = 0;
    BrowserChromeButton button("arrow.right", "Forward (Ctrl+])", true, [&] { ++clicks; });
    EXPECT_EQ(button.get_tooltip_text(), "Forward (Ctrl+])");
    click(button);
    EXPECT_EQ(clicks, 1);

    button.setHover(true);
    button.setEnabled(false);
    click(button);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(button.hover());
    EXPECT_FALSE(button.showsHoverCircle());
    button.setEnabled(true);
    EXPECT_TRUE(button.showsHoverCircle());
}

class TopBarBadge : public BrowserWindowTest, public testing::WithParamInterface<bool> {};

TEST_P(TopBarBadge, OnlyPrivateWindowsShowTheBadgeAndWhiteForeground) {
    const bool isPrivate = GetParam();
    openWindow(isPrivate);
    EXPECT_EQ(bar().privateBadge() != nullptr, isPrivate);
    EXPECT_EQ(bar().has_css_class("private"), isPrivate);
    if (isPrivate) {
        // The badge stands after the gap and before the update pill's place.
        auto* badge = bar().privateBadge();
        ASSERT_TRUE(badge->get_prev_sibling());
        EXPECT_TRUE(badge->get_prev_sibling()->get_hexpand());
        EXPECT_EQ(badge->get_next_sibling(), &bar().updatePlace());
        EXPECT_EQ(badge->get_height(), BrowserPrivateBadge::height);
    }
    // The bar's row draws its symbols in the window's foreground.
    auto colour = bar().get_style_context()->get_color();
    if (isPrivate) {
        EXPECT_DOUBLE_EQ(colour.get_red(), 1.0);
        EXPECT_DOUBLE_EQ(colour.get_blue(), 1.0);
    } else {
        EXPECT_NEAR(colour.get_red() * 255, 18, 0.5);
        EXPECT_NEAR(colour.get_blue() * 255, 22, 0.5);
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, TopBarBadge, testing::Values(false, true));

// Windows with all three window controls shown, a download in the list
// and, in a private window, the badge.
class TopBarAndNotch : public BrowserWindowTest {
  protected:
    void SetUp() override {
        g_object_set(gtk_settings_get_default(), "gtk-decoration-layout", "icon:minimize,maximize,close",
                     nullptr);
        server_.serve("/report.pdf", 200, "application/octet-stream", "report",
                      {{"Content-Disposition", "attachment; filename=\"report.pdf\""}});
        session_ = webkit_network_session_new_ephemeral();
        g_signal_connect(session_, "download-started",
                         G_CALLBACK(+[](WebKitNetworkSession*, WebKitDownload* download, gpointer) {
                             DownloadStore::shared().add(download);
                         }),
                         nullptr);
        downloadShared();
    }
    // A finished download in the list that normal windows show.
    void downloadShared() {
        g_object_unref(webkit_network_session_download_uri(session_, server_.url("/report.pdf").c_str()));
        ASSERT_TRUE(runMainLoopUntil(
            [] {
                const auto& items = DownloadStore::shared().items();
                return !items.empty() && items.front()->state() == DownloadItem::State::done;
            },
            test::patience));
    }
    void TearDown() override {
        DownloadStore::shared().clearFinished();
        g_object_unref(session_);
    }

    // A private window lists only its own downloads: one of its session's
    // own goes into its list.
    void downloadInPrivate(BrowserStore& store) {
        DownloadStore& downloads = store.configuration().downloads();
        const gulong handler = g_signal_connect(
            store.configuration().session(), "download-started",
            G_CALLBACK(+[](WebKitNetworkSession*, WebKitDownload* download, gpointer list) {
                static_cast<DownloadStore*>(list)->add(download);
            }),
            &downloads);
        g_object_unref(
            webkit_network_session_download_uri(store.configuration().session(), server_.url("/report.pdf").c_str()));
        EXPECT_TRUE(runMainLoopUntil(
            [&] {
                return !downloads.items().empty() && downloads.items().front()->state() == DownloadItem::State::done;
            },
            test::patience));
        g_signal_handler_disconnect(store.configuration().session(), handler);
    }

    static graphene_rect_t bounds(Gtk::Widget& widget, Gtk::Widget& relativeTo) {
        graphene_rect_t rect{};
        EXPECT_TRUE(gtk_widget_compute_bounds(widget.gobj(), relativeTo.gobj(), &rect));
        return rect;
    }

    WebKitNetworkSession* session_ = nullptr;
};

// The notch hangs from the top edge centred on the window at every width
// from the narrowest window up, whatever the bar shows on either side: a
// download in the list or none, a tab on the shelf or none, the badge of a
// private window. Where the stretch of the bar free of controls around the
// middle leaves room for it, it covers no control and keeps its whole width
// where that fits; in a window too narrow for that it is drawn above them.
TEST_F(TopBarAndNotch, TheNotchHangsCentredWhateverTheBarShows) {
    for (bool isPrivate : {false, true}) {
        for (int width : {BrowserWindowController::minimumWidth, 1000, 1100, 1280, 1440}) {
            const std::string where = std::to_string(width) + (isPrivate ? " (private)" : "");
            BrowserView& shown = openWindow(isPrivate, width, 820);
            // The profile's shelf outlives the window: start from an empty one.
            while (!store().shelf.get().empty())
                store().unpark(store().shelf.get().front());
            if (isPrivate)
                downloadInPrivate(store());
            else if (DownloadStore::shared().items().empty())
                downloadShared();
            DownloadStore& downloads = isPrivate ? store().configuration().downloads() : DownloadStore::shared();
            load("a");
            store().newTab(page("b"), true);

            // As opened with a download; then a tab on the shelf as well;
            // then the shelf kept and the downloads list emptied.
            for (int stage = 0; stage < 3; ++stage) {
                if (stage == 1)
                    store().park(*store().active());
                if (stage == 2)
                    downloads.clearFinished();
                const bool downloadShown = stage < 2;
                const bool shelfShown = stage > 0;
                ASSERT_TRUE(runMainLoopUntil(
                    [&] {
                        return shown.get_width() == width && shown.notch().body() &&
                               shown.notch().body()->get_mapped() &&
                               bar().downloadsPlace().get_mapped() == downloadShown &&
                               !store().shelf.get().empty() == shelfShown;
                    },
                    test::patience))
                    << where << " stage " << stage;
                ASSERT_TRUE(test::waitForFrames(shown)) << "the window drew no frames";
                const auto notch = bounds(*shown.notch().body(), shown);
                EXPECT_NEAR(notch.origin.x + notch.size.width / 2, width / 2.0, 0.5)
                    << "the notch is off centre at " << where << " stage " << stage;
                EXPECT_EQ(notch.origin.y, 0) << where;

                int least = 0, natural = 0, ignored = 0;
                // The least the notch narrows to: what its place in the view asks for.
                shown.notch().get_parent()->measure(Gtk::Orientation::HORIZONTAL, -1, least, natural, ignored,
                                                    ignored);
                // One wider than its least at most, for as much room on either side.
                const bool roomy = notch.size.width > least + 1;
                int controls = 0;
                for (Gtk::Widget* item = bar().row().get_first_child(); item; item = item->get_next_sibling()) {
                    if (!item->get_visible() || item->get_width() == 0 || item->get_hexpand())
                        continue;
                    ++controls;
                    const auto control = bounds(*item, shown);
                    const bool clear = control.origin.x + control.size.width <= notch.origin.x ||
                                       control.origin.x >= notch.origin.x + notch.size.width;
                    if (roomy) {
                        EXPECT_TRUE(clear) << G_OBJECT_TYPE_NAME(item->gobj()) << " under the notch (" << notch.size.width << " wide, least " << least << ") at " << where
                                           << " stage " << stage;
                    } else if (!clear) {
                        // The notch lies above the control it meets.
                        const double x = std::max(control.origin.x, notch.origin.x) + 1;
                        const double y = control.origin.y + control.size.height / 2;
                        Gtk::Widget* picked = shown.pick(x, y, Gtk::PickFlags::DEFAULT);
                        ASSERT_NE(picked, nullptr);
                        EXPECT_TRUE(picked == shown.notch().body() || picked->is_ancestor(*shown.notch().body()))
                            << G_OBJECT_TYPE_NAME(item->gobj()) << " drawn over the notch at " << where;
                    }
                }
                // Navigation, shelf, assistant, more, window controls, the
                // badge and the downloads button while it shows.
                EXPECT_GE(controls, (isPrivate ? 6 : 5) + (downloadShown ? 1 : 0)) << where;
                if (width >= 1440 && !isPrivate && !shelfShown) {
                    EXPECT_EQ(notch.size.width, AddressNotchBody::restingWidth) << where;
                }
            }
        }
    }
}

// A private window draws the downloads symbol in the bar's white and gives
// its black notch a faint light edge against the dark ground; a normal
// window keeps the dark symbol and the plain black notch.
TEST_F(TopBarAndNotch, PrivateWindowsDrawTheDownloadsSymbolWhiteAndEdgeTheNotch) {
    for (bool isPrivate : {false, true}) {
        BrowserView& shown = openWindow(isPrivate, 1280, 820);
        if (isPrivate)
            downloadInPrivate(store());
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return bar().downloadsPlace().get_mapped() && shown.notch().body()->get_mapped(); },
            test::patience));
        ASSERT_TRUE(test::waitForFrames(shown)) << "the window drew no frames";

        auto symbol = renderShown(*bar().downloadsPlace().get_first_child());
        ASSERT_TRUE(symbol);
        Pixel strongest;
        for (int y = 0; y < symbol->height(); ++y)
            for (int x = 0; x < symbol->width(); ++x)
                if (symbol->at(x, y).alpha > strongest.alpha)
                    strongest = symbol->at(x, y);
        ASSERT_GT(strongest.alpha, 200);
        if (isPrivate) {
            EXPECT_GE(std::min({strongest.red, strongest.green, strongest.blue}), 240) << "white in private";
        } else {
            EXPECT_LE(std::max({strongest.red, strongest.green, strongest.blue}), 40)
                << "ink in a normal window";
        }

        // The body draws once its spring has given it a size.
        std::unique_ptr<test::Rendering> notch;
        runMainLoopUntil([&] { return (notch = renderShown(*shown.notch().body())) != nullptr; },
                         test::patience);
        ASSERT_TRUE(notch);
        const Pixel edge = notch->at(notch->width() / 2, notch->height() - 1);
        const Pixel inside = notch->at(notch->width() / 2, notch->height() - 4);
        EXPECT_NEAR(inside.red, Desk::black.red, 3);
        if (isPrivate) {
            EXPECT_GE(edge.red, Desk::black.red + 30) << "a light edge along the notch";
        } else {
            EXPECT_NEAR(edge.red, Desk::black.red, 3) << "no edge in a normal window";
        }
    }
}

// At the default size the downloads button and the private badge take real
// clicks; the notch still opens to its full width over the bar.
TEST_F(TopBarAndNotch, TheDownloadsButtonTakesARealClickAtTheDefaultSize) {
    BrowserView& shown = openWindow(true, 1280, 820);
    downloadInPrivate(store());
    ASSERT_TRUE(runMainLoopUntil([&] { return bar().downloadsPlace().get_mapped(); }, test::patience));
    auto* downloads = dynamic_cast<DownloadsButton*>(bar().downloadsPlace().get_first_child());
    ASSERT_NE(downloads, nullptr);
    ASSERT_TRUE(realClick(downloads->button(), false));
    EXPECT_TRUE(runMainLoopUntil([&] { return downloads->isOpen(); }, test::patience));
    downloads->setOpen(false);

    auto* badge = bar().privateBadge();
    const auto middle = bounds(*badge, shown);
    Gtk::Widget* picked = shown.pick(middle.origin.x + middle.size.width / 2,
                                     middle.origin.y + middle.size.height / 2, Gtk::PickFlags::DEFAULT);
    ASSERT_NE(picked, nullptr);
    EXPECT_TRUE(picked == badge || picked->is_ancestor(*badge)) << G_OBJECT_TYPE_NAME(picked->gobj());

    shown.state().commandOpen.update(true);
    EXPECT_TRUE(runMainLoopUntil(
        [&] { return std::abs(shown.notch().body()->frameWidth() - AddressNotchBody::openWidth) < 0.5; },
        test::patience));
    EXPECT_TRUE(runMainLoopUntil(
        [&] {
            const auto open = bounds(*shown.notch().body(), shown);
            return std::abs(open.size.width - AddressNotchBody::openWidth) < 1 &&
                   std::abs(open.origin.x + open.size.width / 2 - 640) < 1;
        },
        test::patience));
}

TEST_F(TopBar, LaysOutTheBarFiftyTwoHighWithTheMoreMenuLast) {
    openWindow();
    EXPECT_EQ(bar().get_height(), BrowserTopBar::height);
    // The places of later views take no room while empty.
    EXPECT_FALSE(bar().updatePlace().get_visible());
    EXPECT_FALSE(bar().downloadsPlace().get_visible());
    // The update place holds the pill, which takes no room while nothing is on offer.
    EXPECT_NE(dynamic_cast<UpdatePill*>(bar().updatePlace().get_first_child()), nullptr);
    // Every item after the gap sits at the trailing end, the more menu last
    // before the window controls.
    auto& more = bar().moreMenu();
    auto bounds = [this](Gtk::Widget& widget) {
        graphene_rect_t rect;
        EXPECT_TRUE(gtk_widget_compute_bounds(widget.gobj(), bar().Gtk::Widget::gobj(), &rect));
        return rect;
    };
    const float end = static_cast<float>(bar().get_width() - BrowserTopBar::padding);
    const auto menu = bounds(more);
    Gtk::Widget* controls = more.get_next_sibling();
    ASSERT_TRUE(controls);
    if (controls->get_visible()) {
        const auto trailing = bounds(*controls);
        EXPECT_NEAR(menu.origin.x + menu.size.width + BrowserTopBar::spacing, trailing.origin.x, 0.5);
        EXPECT_NEAR(trailing.origin.x + trailing.size.width, end, 0.5);
    } else {
        EXPECT_NEAR(menu.origin.x + menu.size.width, end, 0.5);
    }
    EXPECT_NEAR(menu.size.width, BrowserMenu::side, 0.5);
    EXPECT_EQ(more.get_height(), BrowserMenu::side);

    // A view placed in the downloads place shows only while it is visible.
    auto* shown = Gtk::make_managed<Gtk::Label>("3");
    bar().setDownloadsView(*shown);
    EXPECT_TRUE(bar().downloadsPlace().get_visible());
    shown->set_visible(false);
    EXPECT_FALSE(bar().downloadsPlace().get_visible());
}

TEST_F(TopBar, TheAssistantButtonTogglesThePanelStateLikeCtrlJ) {
    openWindow();
    auto& button = bar().assistantButton();
    EXPECT_FALSE(button.showsOpen());
    EXPECT_EQ(button.get_tooltip_text(), "Ask Tavvi about this page (Ctrl+J)");
    click(button);
    EXPECT_TRUE(view().state().tavviOpen.get());
    EXPECT_TRUE(button.showsOpen());
    view().activate_action("browser.toggle-assistant");
    EXPECT_FALSE(view().state().tavviOpen.get());
    EXPECT_FALSE(button.showsOpen());
}

}  // namespace
