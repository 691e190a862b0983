/*
 * Drives the address notch inside a live window: the resting pill, the bar it springs open into,
 * and the loading dots. Tests in the fixture call start() or restart() first, then change the
 * store, load pages from the test server, or send real clicks and typed text, and read the result
 * back from the widgets. Two pieces of shared state tie it together: the store, with its tabs,
 * bookmarks and reader, and the command state, with its query and open flag. Effects that need the
 * main loop are polled up to a time limit, while checks made straight after a change require a
 * synchronous update. The two BrowserLoadingDots tests need no window, as they only evaluate an
 * opacity function.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "NotchFixture.h"
#include "core/Bang.h"
#include "core/BookmarkStore.h"
#include "core/Prefs.h"
#include "core/RealInput.h"
#include "kit/BrowserLoadingDots.h"
#include "platform/Defaults.h"
#include "support/Limits.h"
#include "support/WidgetRender.h"

namespace orvo::test {
namespace {

// Adds what these tests need beyond the base fixture: clicks that go through the display, a
// rebuild for another privacy mode, and a wait for the springs.
class AddressNotchTest : public NotchTest {
  protected:
    // Clicks the widget as real input once it is laid out.
    void click(Gtk::Widget& widget) {
        // A failed ASSERT leaves only this helper. The calling test records the failure but
        // carries on, so its next check may fail as a consequence.
        ASSERT_TRUE(
            runMainLoopUntil([&] { return widget.get_mapped() && widget.get_width() > 0; }, test::patience));
        ASSERT_TRUE(waitForFrames(widget)) << "the window drew no frames";
        ASSERT_TRUE(realClick(widget, false)) << "no test input extension on this display";
        // The click is handled by the time the window has drawn after it.
        ASSERT_TRUE(runPendingWork());
        // This waits on the view rather than on the clicked widget, because a click on a row or a
        // chip closes the bar that holds it.
        ASSERT_TRUE(waitForFrames(*view_)) << "the window drew no frames after the click";
    }

    // Starts over with a fresh store and window, and also serves as the first start, when there is
    // no window yet to destroy. The window is torn down before the store it was showing.
    // References taken from pill(), bar() or the store earlier must not be used afterwards.
    void restart(bool isPrivate) {
        if (window_)
            window_->destroy();
        window_.reset();
        store_.reset();
        start(isPrivate);
    }

    // Waits until the notch's springs have come to rest, and the bar has
    // gone when it is closed.
    bool settled() {
        // With the bar open, resting springs are enough; with it closed, the bar must also be
        // unmapped. Returns false on timeout, so callers have to assert the result.
        return runMainLoopUntil(
            [&] { return !body()->isSpringing() && (state().commandOpen || !bar().get_mapped()); },
            test::patience);
    }
};

TEST_F(AddressNotchTest, AWindowWithoutAnActiveTabShowsNoNotch) {
    start();
    auto tab = store_->active();
    // No main loop turn comes between this and the checks, so the notch has to drop its body
    // within the setter. Setting the ID again below must likewise build the body at once.
    store_->activeID.set(std::nullopt);
    EXPECT_EQ(body(), nullptr);
    EXPECT_EQ(notch().get_first_child(), nullptr);

    store_->activeID.set(tab->id());
    ASSERT_NE(body(), nullptr);
    EXPECT_EQ(body()->tab(), tab);
    // A selection of -1 means that no row is selected.
    EXPECT_EQ(bar().selection(), -1);
}

TEST_F(AddressNotchTest, FollowsTheActiveTab) {
    start();
    showInActiveTab("http://first.test/one");
    SearchSuggester* suggester = &body()->suggester();
    // Passing true selects the new tab, which is why the body is expected to follow it without a
    // separate switch.
    auto second = store_->newTab(page("http://second.test/two"), true);
    ASSERT_TRUE(runMainLoopUntil([&] { return second->url.get().has_value(); }, test::patience));
    EXPECT_EQ(body()->tab(), second);
    EXPECT_EQ(pill().addressText(), "second.test/two");
    EXPECT_EQ(&body()->suggester(), suggester) << "the suggester outlives a change of tab";

    // Closing the selected tab hands the same body to the tab selected next
    // (marked, as a new one could take the old one's address).
    g_object_set_data(G_OBJECT(body()->gobj()), "kept-body", GINT_TO_POINTER(1));
    // Fetched before the close, while both tabs are still in the list; the front one is the tab
    // that start() made.
    auto first = store_->tabs.get().front();
    store_->close(*second);
    ASSERT_NE(body(), nullptr);
    // The mark lives on the GObject instance itself, so a newly built body would return null here.
    EXPECT_TRUE(g_object_get_data(G_OBJECT(body()->gobj()), "kept-body"));
    EXPECT_EQ(body()->tab(), first);
    EXPECT_EQ(pill().addressText(), "first.test/one");
}

TEST_F(AddressNotchTest, ThePillShowsTheHostWithoutWwwAndThePath) {
    struct Case {
        const char* address;
        const char* shown;
    };
    const Case cases[] = {
        {"http://www.example.test/", "example.test"},
        {"http://example.test/docs/a%20b", "example.test/docs/a b"},
        {"http://www.www.example.test/x", "example.test/x"},
        {"http://shop.www.example.test/", "shop.example.test"},
    };
    start();
    // Checked before the loop, as the tab has no page only until the first address loads.
    EXPECT_EQ(pill().addressText(), NotchRestingPill::newTabText);
    EXPECT_EQ(pill().accessibleLabel(), "Search or type a site");
    for (const Case& c : cases) {
        BrowserTab& tab = showInActiveTab(c.address);
        EXPECT_EQ(pill().addressText(), c.shown) << c.address;
        EXPECT_EQ(pill().accessibleLabel(), "Address: " + tab.url.get()->absoluteString());
    }
}

TEST_F(AddressNotchTest, TogglesDependOnThePageAndThePrivacy) {
    struct Case {
        bool isPrivate;
        bool page;
        bool reader;
        bool bookmark;
    };
    // The reader button depends on the page alone. The bookmark button needs a page and a normal
    // window, so the private page in the last row shows the reader only.
    const Case cases[] = {
        {false, false, false, false},
        {false, true, true, true},
        {true, false, false, false},
        {true, true, true, false},
    };
    for (const Case& c : cases) {
        // Privacy is fixed when the window starts, so each case needs a new one. That also gives
        // the cases without a page a tab that has loaded nothing.
        restart(c.isPrivate);
        if (c.page)
            showInActiveTab("http://toggles.test/");
        EXPECT_EQ(pill().readerButton().get_visible(), c.reader) << c.isPrivate << c.page;
        EXPECT_EQ(pill().bookmarkButton().get_visible(), c.bookmark) << c.isPrivate << c.page;
    }
}

TEST_F(AddressNotchTest, TheBookmarkButtonTogglesThePagesBookmark) {
    start();
    BrowserTab& tab = showInActiveTab("http://marks.test/page");
    // The saved bookmark is checked for this title below, so the click must wait until the page
    // has reported it.
    ASSERT_TRUE(runMainLoopUntil([&] { return tab.title() == "/page"; }, test::patience));
    Gtk::Button& button = pill().bookmarkButton();
    EXPECT_EQ(button.get_tooltip_text(), "Bookmark this page (Ctrl+D)");
    click(button);
    ASSERT_TRUE(
        runMainLoopUntil([&] { return store_->bookmarks().contains(tab.url.get()); }, test::patience));
    EXPECT_EQ(store_->bookmarks().items().front().title, "/page");
    EXPECT_TRUE(button.has_css_class("on"));
    EXPECT_EQ(button.get_tooltip_text(), "Remove bookmark (Ctrl+D)");
    EXPECT_FALSE(state().commandOpen.get()) << "a button's click does not open the bar";

    click(button);
    ASSERT_TRUE(
        runMainLoopUntil([&] { return !store_->bookmarks().contains(tab.url.get()); }, test::patience));
    EXPECT_FALSE(button.has_css_class("on"));
}

TEST_F(AddressNotchTest, TheReaderButtonShowsWhetherThisTabIsRead) {
    start();
    BrowserTab& tab = showInActiveTab("http://reader.test/story");
    Gtk::Button& button = pill().readerButton();
    EXPECT_EQ(button.get_tooltip_text(), "Reader (Ctrl+Shift+R)");
    EXPECT_EQ(pill().readerIcon().shape(), DrawnSymbol::Shape::bookOpen);
    ReaderArticle article;
    article.url = *tab.url.get();
    article.title = "Story";
    // The article is put into the store directly, so the test covers the button's state without
    // extracting a real page.
    store_->reader.set(BrowserStore::Reader{tab.id(), article});
    EXPECT_TRUE(button.has_css_class("on"));
    EXPECT_EQ(button.get_tooltip_text(), "Exit Reader (Ctrl+Shift+R)");
    EXPECT_EQ(pill().readerIcon().shape(), DrawnSymbol::Shape::bookOpenFilled);
    // The article is unchanged and the reader is still set; only the tab ID differs. The button
    // therefore has to compare IDs, not just test whether an article is present.
    store_->reader.set(BrowserStore::Reader{Uuid::random(), article});
    EXPECT_FALSE(button.has_css_class("on")) << "another tab's article";
    EXPECT_EQ(pill().readerIcon().shape(), DrawnSymbol::Shape::bookOpen);
}

TEST_F(AddressNotchTest, AClickOnThePillOpensTheBarWithTheWholeAddressSelected) {
    start();
    // The empty address stands for a tab without a page, where the query should open empty. It has
    // to come first, because the second round loads a page into the same tab.
    for (const char* address : {"", "http://www.click.test/some/path?q=1"}) {
        std::string expected;
        if (*address)
            expected = showInActiveTab(address).url.get()->absoluteString();
        // Text from an earlier use must be replaced by the click, not kept or appended to.
        state().query.set("left over");
        click(pill());
        ASSERT_TRUE(runMainLoopUntil([&] { return state().commandOpen.get(); }, test::patience)) << address;
        EXPECT_EQ(state().query.get(), expected);
        EXPECT_EQ(bar().selection(), -1);
        ASSERT_TRUE(runMainLoopUntil([&] { return holdsFocus(bar().field()); }, test::patience));
        // An empty field has no selection, and get_selection_bounds() would return false until the
        // wait ran out.
        if (!expected.empty()) {
            int start = 0, end = 0;
            EXPECT_TRUE(runMainLoopUntil(
                [&] {
                    return bar().field().get_selection_bounds(start, end) && start == 0 &&
                           end == static_cast<int>(bar().field().get_text().length());
                },
                test::patience));
        }
        // The next round clicks the pill, so the bar has to be gone and the springs at rest first.
        state().commandOpen.update(false);
        ASSERT_TRUE(settled());
    }
}

TEST_F(AddressNotchTest, TheFrameSpringsBetweenThePillAndTheBar) {
    start();
    ASSERT_TRUE(settled());
    EXPECT_EQ(body()->get_width(), 560);
    EXPECT_EQ(body()->get_height(), NotchRestingPill::height);
    EXPECT_EQ(body()->bottomRadius(), 20);
    EXPECT_EQ(body()->shadowOpacity(), 0);

    state().query.set("");
    state().commandOpen.update(true);
    // Checked before the main loop runs, so the springs must start within the setter itself.
    EXPECT_TRUE(body()->isSpringing()) << "opened at once";
    ASSERT_TRUE(settled());
    // The spring's width can arrive before the widget is laid out with it. get_width() reports the
    // last allocation, so a drawn frame is needed before comparing the two.
    ASSERT_TRUE(waitForFrames(*view_)) << "the window drew no frames";
    EXPECT_EQ(body()->frameWidth(), 780);
    EXPECT_EQ(body()->get_width(), 780);
    EXPECT_GT(body()->get_height(), NotchRestingPill::height + 50);
    EXPECT_EQ(body()->bottomRadius(), 30);
    // An exact comparison: the spring has to land on its target value, not merely close to it.
    EXPECT_EQ(body()->shadowOpacity(), 0.3);
    EXPECT_EQ(pill().get_opacity(), 0);
    // A fully transparent widget still receives pointer events in GTK, so the hidden pill must
    // also stop being a target or it would take clicks meant for the bar.
    EXPECT_FALSE(pill().get_can_target());

    // The window's scrim closes it.
    state().commandOpen.update(false);
    EXPECT_TRUE(body()->isSpringing()) << "closed at once";
    ASSERT_TRUE(settled());
    ASSERT_TRUE(waitForFrames(*view_)) << "the window drew no frames";
    EXPECT_EQ(body()->frameWidth(), 560);
    EXPECT_EQ(body()->get_width(), 560);
    EXPECT_EQ(body()->get_height(), NotchRestingPill::height);
    EXPECT_EQ(body()->bottomRadius(), 20);
    EXPECT_EQ(body()->shadowOpacity(), 0);
    EXPECT_EQ(pill().get_opacity(), 1);
    EXPECT_TRUE(pill().get_can_target());
}

// The open outline and its blurred shadow are drawn once for a size and
// painted from then on: text that keeps the bar's size reuses them.
TEST_F(AddressNotchTest, TheOpenOutlineAndShadowAreDrawnOncePerSize) {
    start();
    // This bookmark matches "qua" but none of the texts made only of q's, which lets the test add
    // a row later at a chosen moment.
    store_->bookmarks().add({{*Url::parse("http://quasar.test/"), "Quasar notes"}});
    openBar("");
    // While the springs move, the size, radius and shadow change from frame to frame, and the
    // outline changes with them. Only at rest can one texture be expected to last.
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            return body()->shadowOpacity() == 0.3 && body()->bottomRadius() == 30 &&
                   body()->frameWidth() == 780;
        },
        test::patience))
        << "the springs never came to rest";
    type("qqqq");
    ASSERT_TRUE(waitForPaint(*body()));
    ASSERT_NE(body()->frameTexture(), nullptr);
    // Held, so that a new texture can't take the old one's address.
    const auto drawn = Glib::wrap(body()->frameTexture(), true);
    const int height = body()->get_height();

    for (const char* text : {"qqqqq", "qqq", "qqqqqq"}) {
        type(text);
        ASSERT_TRUE(waitForPaint(*body()));
        // Equal height is the precondition for reuse. If the bar changed size here, a new texture
        // would be correct and the next check would mean nothing.
        ASSERT_EQ(body()->get_height(), height) << text;
        EXPECT_EQ(body()->frameTexture(), drawn->gobj()) << "drawn again for " << text;
    }

    // It holds the black body with the shadow spreading beneath it.
    {
        Rendering look(GDK_TEXTURE(g_object_ref(drawn->gobj())));
        // The texture is larger than the body because it also has room for the shadow around it.
        EXPECT_GT(look.width(), body()->get_width());
        EXPECT_GT(look.height(), height);
        const int middle = look.width() / 2;
        const Pixel inside = look.at(middle, look.height() / 2);
        EXPECT_EQ(inside.alpha, 255);
        // The three channels together stay below 60, an average under 20 out of 255, which allows
        // for a near-black body.
        EXPECT_LT(inside.red + inside.green + inside.blue, 60);
        int bottom = look.height() - 1;
        // Climbs the middle column from the last row to the lowest fully opaque pixel, which is
        // the body's bottom edge. Rows below it with some alpha are then counted as shadow.
        while (bottom > 0 && look.at(middle, bottom).alpha < 255)
            --bottom;
        int shaded = 0;
        for (int y = bottom + 1; y < look.height(); ++y)
            shaded += look.at(middle, y).alpha > 0;
        EXPECT_GT(shaded, 16) << "no shadow under the body";
    }

    // A row more makes the bar taller: the outline is drawn for its new size.
    type("qua");
    // "qua" now finds the bookmark, so a row appears and the height has to grow.
    ASSERT_TRUE(waitForPaint(*body()));
    ASSERT_GT(body()->get_height(), height);
    ASSERT_NE(body()->frameTexture(), nullptr);
    // The old texture is still held, so a different address proves that a new one was made.
    EXPECT_NE(body()->frameTexture(), drawn->gobj());
    EXPECT_GT(gdk_texture_get_height(body()->frameTexture()), body()->get_height());
}

// Under the cairo renderer the outline reaches the window as one node a
// look, painted from the texture's pixels: a redraw of the bar's content (a
// face's frame, a caret) then leaves the outline's node as it was, so the
// renderer neither counts it as changed nor copies the whole texture again.
TEST_F(AddressNotchTest, TheCairoRendererIsGivenTheSameOutlineNodeWhileTheLookStays) {
    start();
    // The renderer is known only once the widget sits in a native window, so this is asked after
    // start(). With another renderer the test is skipped, not failed.
    GtkNative* native = gtk_widget_get_native(GTK_WIDGET(body()->gobj()));
    if (!native || !GSK_IS_CAIRO_RENDERER(gtk_native_get_renderer(native)))
        GTEST_SKIP() << "the windows draw with another renderer";
    openBar("");
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            return body()->shadowOpacity() == 0.3 && body()->bottomRadius() == 30 &&
                   body()->frameWidth() == 780;
        },
        test::patience))
        << "the springs never came to rest";
    type("qqqq");
    ASSERT_TRUE(waitForPaint(*body()));
    GskRenderNode* painting = body()->framePainting();
    ASSERT_NE(painting, nullptr);
    // The extra reference keeps the node alive through the comparisons, so a new node cannot reuse
    // its address and pass for the old one. It is released once the drawing is done.
    gsk_render_node_ref(painting);
    const int height = body()->get_height();
    for (const char* text : {"qqqqq", "qqq"}) {
        type(text);
        ASSERT_TRUE(waitForPaint(*body()));
        ASSERT_EQ(body()->get_height(), height) << text;
        EXPECT_EQ(body()->framePainting(), painting) << "a new node for " << text;
    }

    // It paints the texture's pixels where the texture lies.
    GdkTexture* texture = body()->frameTexture();
    ASSERT_NE(texture, nullptr);
    const int w = gdk_texture_get_width(texture);
    const int h = gdk_texture_get_height(texture);
    graphene_rect_t bounds;
    gsk_render_node_get_bounds(painting, &bounds);
    // Node bounds are in logical units and the texture in device pixels. At scale 2, bounds 400
    // wide must match a texture 800 wide.
    const int scale = std::max(1, body()->get_scale_factor());
    EXPECT_EQ(std::lround(bounds.size.width * scale), w);
    EXPECT_EQ(std::lround(bounds.size.height * scale), h);
    cairo_surface_t* painted = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    // With the device scale set, the node draws in its own logical units and still fills the w by
    // h pixels of the surface.
    cairo_surface_set_device_scale(painted, scale, scale);
    cairo_t* cr = cairo_create(painted);
    // Moves the node's top left corner to the surface's origin; without it, parts at negative
    // coordinates would be cut off.
    cairo_translate(cr, -bounds.origin.x, -bounds.origin.y);
    gsk_render_node_draw(painting, cr);
    cairo_destroy(cr);
    cairo_surface_flush(painted);
    std::vector<unsigned char> expected(static_cast<std::size_t>(w) * 4 * static_cast<std::size_t>(h));
    // GDK downloads in the same layout as cairo's ARGB32, premultiplied and four bytes a pixel, so
    // the two buffers can be compared byte by byte.
    gdk_texture_download(texture, expected.data(), static_cast<gsize>(w) * 4);
    const unsigned char* got = cairo_image_surface_get_data(painted);
    // Cairo may pad its rows, so the painted pixels are indexed by this stride, while the
    // downloaded ones are packed at w * 4 bytes.
    const int stride = cairo_image_surface_get_stride(painted);
    int worst = 0;
    long long opaque = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 4; ++x) {
            const int a = got[y * stride + x];
            worst = std::max(worst, std::abs(a - expected[static_cast<std::size_t>(y * w * 4 + x)]));
            // On a little-endian machine the fourth byte of an ARGB32 pixel is alpha, so this
            // counts fully opaque pixels.
            opaque += (x % 4 == 3) && a == 255;
        }
    cairo_surface_destroy(painted);
    gsk_render_node_unref(painting);
    EXPECT_EQ(worst, 0) << "the painted outline differs from its texture";
    // Two blank images would also differ by 0. Requiring opaque pixels for over half the body's
    // area rules that out.
    EXPECT_GT(opaque, static_cast<long long>(body()->get_width()) * height / 2)
        << "the outline's body isn't painted";
}

TEST(BrowserLoadingDots, TheLoadedPartPulsesAndTheRestStaysDim) {
    struct Case {
        double progress;
        int lastPulsing;  // -1: none
    };
    // The last pulsing dot is the progress times 60, capped at 59: 0.25 gives 15, and 1.0 gives
    // 59, not 60. At 0.0 the first dot still pulses, and with NaN none does.
    const Case cases[] = {{0.5, 30}, {0.0, 0}, {1.0, 59}, {0.25, 15}, {std::nan(""), -1}};
    for (const Case& c : cases) {
        for (int i = 0; i < 60; ++i) {
            // The limits must hold at different moments of the pulse, including a clock value far
            // from zero.
            for (double s : {0.0, 0.3, 12345.678}) {
                const double o = BrowserLoadingDots::opacity(i, 60, c.progress, s);
                if (i <= c.lastPulsing) {
                    EXPECT_GE(o, 0.4) << c.progress << " dot " << i;
                    EXPECT_LE(o, 1.0);
                } else {
                    EXPECT_DOUBLE_EQ(o, 0.12) << c.progress << " dot " << i;
                }
            }
        }
    }
}

TEST(BrowserLoadingDots, ThePulseTravelsLeftToRight) {
    // The brightest dot of the first twenty moves right as time passes.
    auto brightest = [](double s) {
        int best = 0;
        for (int i = 1; i < 18; ++i)
            if (BrowserLoadingDots::opacity(i, 60, 1.0, s) > BrowserLoadingDots::opacity(best, 60, 1.0, s))
                best = i;
        return best;
    };
    // 2π/6 is one period of a wave running at 6 radians a second, about 1.05 s. After 1000 whole
    // periods, the extra π/12 is a quarter period, where a sine peaks. The later samples, up to
    // 0.6 s on, stay within the same period.
    const double start = 1000.0 * 2 * M_PI / 6 + M_PI / 12;  // the first dot at its peak
    EXPECT_LT(brightest(start), brightest(start + 0.3));
    EXPECT_LT(brightest(start + 0.3), brightest(start + 0.6));
}

TEST_F(AddressNotchTest, DotsAndFaceFollowTheLoad) {
    start();
    showInActiveTab("http://slow.test/ready");
    std::vector<SoupServerMessage*> held;
    // The handler pauses each message, so the load stays unfinished for as long as the checks
    // need. It keeps the messages in the list so that they can be resumed.
    server_.route("/slow", [&](SoupServerMessage* message) {
        soup_server_message_set_status(message, 200, nullptr);
        soup_server_message_set_response(message, "text/html", SOUP_MEMORY_COPY, "<p>slow</p>", 11);
        soup_server_message_pause(message);
        held.push_back(message);
    });
    auto tab = store_->active();
    webkit_web_view_load_uri(tab->webView().view(), "http://slow.test/slow");
    // Waits for both sides: the server holds the request, and the tab reports that it is loading.
    ASSERT_TRUE(runMainLoopUntil([&] { return !held.empty() && tab->isLoading.get(); }, test::patience));
    ASSERT_NE(pill().loadingDots(), nullptr);
    EXPECT_EQ(pill().loadingDots()->count(), 60);
    EXPECT_DOUBLE_EQ(pill().loadingDots()->progress(), tab->progress.get());
    EXPECT_EQ(pill().face().mood(), Mood::thinking);

    // Without this the paused responses would never be sent and the load could not end. Afterwards
    // the dots must be gone entirely, not just hidden.
    for (auto* message : held)
        soup_server_message_unpause(message);
    ASSERT_TRUE(runMainLoopUntil([&] { return !tab->isLoading.get(); }, test::patience));
    EXPECT_EQ(pill().loadingDots(), nullptr);
    EXPECT_EQ(pill().face().mood(), Mood::idle);
}

// Every change of the tab, each step of a load's progress among them,
// updates the pill. Setting a shown widget's tooltip asks the X server where
// the pointer is, so a reload that changes nothing the toggles show sets
// none of their tooltips again.
TEST_F(AddressNotchTest, AReloadSetsNoneOfTheTogglesTooltipsAgain) {
    start();
    BrowserTab& tab = showInActiveTab("http://same.test/page");
    int tooltipSets = 0;
    std::vector<std::pair<Gtk::Widget*, gulong>> watches;
    // The signal is connected swapped, so the handler receives the counter's address as its first
    // argument and needs no captures, as a C callback requires.
    for (Gtk::Widget* toggle : {static_cast<Gtk::Widget*>(&pill().readerButton()),
                                static_cast<Gtk::Widget*>(&pill().bookmarkButton())})
        watches.emplace_back(toggle, g_signal_connect_swapped(toggle->gobj(), "notify::tooltip-text",
                                                              G_CALLBACK(+[](int* n) { ++*n; }), &tooltipSets));
    int tabChanges = 0;
    auto counting = tab.changed.connect([&] { ++tabChanges; });
    bool wasLoading = false;
    // Remembers that loading was seen at least once. Otherwise the wait below could end at once,
    // on the idle state from before the reload began.
    auto loading = tab.isLoading.signalChanged().connect([&] { wasLoading = wasLoading || tab.isLoading.get(); });
    tab.reload();
    EXPECT_TRUE(runMainLoopUntil([&] { return wasLoading && !tab.isLoading.get(); }, test::patience))
        << "the reload never ended";
    // The handlers write to local variables, so they are disconnected before those go out of
    // scope.
    counting.disconnect();
    loading.disconnect();
    for (auto [toggle, handler] : watches)
        g_signal_handler_disconnect(toggle->gobj(), handler);
    // Shows that the tab really reported changes during the reload; without them, a count of zero
    // tooltips would prove nothing.
    EXPECT_GT(tabChanges, 1);
    EXPECT_EQ(tooltipSets, 0);
    EXPECT_EQ(pill().readerButton().get_tooltip_text(), "Reader (Ctrl+Shift+R)");
    EXPECT_EQ(pill().bookmarkButton().get_tooltip_text(), "Bookmark this page (Ctrl+D)");
}

TEST_F(AddressNotchTest, SuggestionsAndTheCorrectionComeFromTheEngine) {
    start();
    // Suggestion requests now go to the test server, so the answer below is fixed and no outside
    // service is asked.
    notch().useSuggestionOriginForTesting(server_.url(""));
    // The served path comes from the same builder that forms the engine's request, so the two
    // cannot drift apart.
    const auto request = Prefs::suggestURL(Prefs::Engine::google, "helo");
    ASSERT_TRUE(request);
    server_.serve(request->percentEncodedPath(), 200, "application/json",
                  R"(["helo", ["hello world", "HELO", "hello there"]])");
    struct Case {
        const char* typed;
        const char* corrected;
    };
    for (const Case& c : {Case{"helo", "hello"}, Case{"!w helo", "!w hello"}}) {
        openBar("");
        type(c.typed);
        ASSERT_TRUE(runMainLoopUntil([&] { return !bar().correctionShown().empty(); }, test::patience))
            << c.typed;
        EXPECT_EQ(bar().correctionShown(), "hello");
        EXPECT_EQ(bar().bangBadge(), c.typed[0] == '!' ? "Wikipedia" : "");
        std::vector<std::string> ids;
        for (const auto& entry : bar().entries())
            ids.push_back(entry.id);
        // The IDs are the phrases with a "p" in front. "HELO" is missing because it equals the
        // typed word apart from case, and the bang does not count as part of that word.
        EXPECT_EQ(ids, (std::vector<std::string>{"phello world", "phello there"})) << c.typed;
        click(bar().correctionButton());
        // Accepting the correction changes only the misspelt word: "!w helo" becomes "!w hello"
        // with its bang kept. The bar stays open for further editing.
        EXPECT_EQ(state().query.get(), c.corrected);
        EXPECT_TRUE(state().commandOpen.get());
        state().commandOpen.update(false);
    }
}

TEST_F(AddressNotchTest, ChipsShowForPlainSearchesInNormalWindows) {
    struct Case {
        bool isPrivate;
        const char* typed;
        bool shown;
    };
    // Chips need a normal window and text that is a plain search. Blank text, a bang, an address
    // and a private window each rule them out.
    const Case cases[] = {
        {false, "solar eclipse", true}, {false, "  ", false},           {false, "!w solar", false},
        {false, "example.test", false}, {true, "solar eclipse", false},
    };
    for (const Case& c : cases) {
        restart(c.isPrivate);
        openBar("");
        type(c.typed);
        EXPECT_EQ(bar().chipRowShown(), c.shown) << c.isPrivate << " " << c.typed;
    }

    restart(false);
    // This preference lives in the shared defaults, not in the window, so it is switched back on
    // before the test goes further.
    Defaults::standard().setBool("searchSuggestions", false);
    openBar("");
    type("solar eclipse");
    EXPECT_EQ(bar().caption(), "Suggestions are off");
    Defaults::standard().setBool("searchSuggestions", true);
    // The trailing space makes the text differ from what was typed before, so the bar sees a
    // change. It also sets up the check that the chip trims its search.
    type("solar eclipse ");
    EXPECT_EQ(bar().caption(), "Suggestions from " + std::string(Prefs::name(Prefs::engine())));

    // The Wikipedia chip searches the trimmed text there.
    auto tab = store_->active();
    // Starts logging before the click so that the navigation it causes is not missed.
    UriLog log(*tab);
    ASSERT_EQ(bar().chipButtons().size(), 4u);
    Gtk::Button& wikipedia = *bar().chipButtons().front();
    EXPECT_EQ(wikipedia.get_tooltip_text(), "Search Wikipedia (type !w first)");
    click(wikipedia);
    EXPECT_FALSE(state().commandOpen.get());
    const auto expected = BrowserStore::resolve("!w solar eclipse");
    ASSERT_TRUE(expected);
    EXPECT_TRUE(runMainLoopUntil([&] { return log.saw(expected->absoluteString()); }, test::patience));
}

TEST_F(AddressNotchTest, AnOpenTabRowSwitchesToThatTab) {
    start();
    showInActiveTab("http://here.test/");
    // Passing false opens the tab in the background, so the first tab stays active and there is
    // something to switch to.
    auto other = store_->newTab(page("http://zebra.test/stripes"), false);
    // The row is searched for by address, so the background tab must have its URL before the
    // typing starts.
    ASSERT_TRUE(runMainLoopUntil([&] { return other->url.get().has_value(); }, test::patience));
    auto here = store_->active();
    openBar("");
    type("zebra");
    ASSERT_FALSE(bar().entries().empty());
    EXPECT_EQ(bar().entries().front().section, "Open tabs");
    EXPECT_EQ(bar().sectionHeaders().front(), "OPEN TABS");
    click(*bar().rowButtons().front());
    EXPECT_TRUE(runMainLoopUntil([&] { return store_->active() == other; }, test::patience));
    EXPECT_FALSE(state().commandOpen.get());
    // Still two tabs: the row switched to the existing one instead of opening the address again.
    EXPECT_EQ(store_->tabs.get().size(), 2u);
    EXPECT_NE(store_->active(), here);
}

}  // namespace
}  // namespace orvo::test
