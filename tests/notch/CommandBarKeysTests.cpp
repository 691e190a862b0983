/*
 * Sends real key events to the notch's command bar and checks what they do to the bar, the active
 * tab and the shared state. Most tests seed the store, open the bar with openBar, fill the field
 * with type and send a key with press, which returns once the bar has answered. The outcome is
 * then read from state(), the bar's accessors, a UriLog on the tab or the test server's hit
 * counts. Loads run on the main loop, so tests wait for them with runMainLoopUntil, and a UriLog
 * must exist before the key that starts the load.
 */
#include <X11/keysym.h>

#include <algorithm>
#include <functional>

#include "NotchFixture.h"
#include "core/BookmarkStore.h"
#include "core/Prefs.h"
#include "core/RealInput.h"
#include "support/Limits.h"
#include "support/WidgetRender.h"

namespace orvo::test {
namespace {

// SetUp runs start() before every test body, so the bodies can use store_, view_ and bar() from
// their first line.
class CommandBarKeys : public NotchTest {
  protected:
    void SetUp() override { start(); }

    // Types a key into the field as real input and lets the bar answer it:
    // the window handles input before it draws, so the key has been handled
    // once the window has drawn after it, and the rows follow their text.
    void press(unsigned long keysym, bool control = false) {
        // The three waits depend on this order. A failed ASSERT leaves only press(), not the
        // calling test, which then goes on to its own checks.
        ASSERT_TRUE(realKey(bar().field(), keysym, control)) << "no test input extension on this display";
        ASSERT_TRUE(waitForFrames(*view_)) << "the window drew nothing after the key";
        ASSERT_TRUE(runMainLoopUntil([&] { return !bar().listPending(); }, test::patience))
            << "the rows never followed the key";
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

// "exa" completes to the host example.test. Return then asks for the bare https address, although
// the stored visits are http pages below that host. The log records the address asked for, so the
// site itself need not answer.
TEST_F(CommandBarKeys, ReturnOnATopHitLoadsTheSiteInTheNotchTab) {
    visitExampleSite();
    auto tab = store_->active();
    UriLog log(*tab);
    openBar("");
    type("exa");
    ASSERT_EQ(bar().primaryTitle(), "Go to example.test");
    press(XK_Return);
    EXPECT_FALSE(state().commandOpen.get());
    EXPECT_TRUE(runMainLoopUntil([&] { return log.saw("https://example.test/"); }, test::patience))
        << (log.uris.empty() ? "nothing loaded" : log.uris.back());
    EXPECT_EQ(store_->tabs.get().size(), 1u) << "loads in the notch's tab";
}

TEST_F(CommandBarKeys, ReturnOnATypedAddressLoadsItInTheActiveTab) {
    const Url target = page(server_.url("/typed"));
    auto tab = store_->active();
    openBar("");
    // The blanks on both sides must not reach the loaded address: the tab has to end on exactly
    // the target.
    type(" " + target.absoluteString() + " ");
    press(XK_Return);
    EXPECT_FALSE(state().commandOpen.get());
    // The server counts the request before the tab has finished with the page, so the wait also
    // covers isLoading. Only then is the tab's url compared.
    EXPECT_TRUE(runMainLoopUntil([&] { return server_.hits("/typed") == 1 && !tab->isLoading.get(); }, test::patience));
    EXPECT_EQ(tab->url.get(), target);
    EXPECT_EQ(store_->active(), tab);
    EXPECT_EQ(store_->tabs.get().size(), 1u);
}

TEST_F(CommandBarKeys, ReturnOnASearchAsksTheEngineInTheActiveTab) {
    // The ampersand would split a query string if it were left unescaped. The expected address
    // comes from Prefs::searchURL, so the bar is held to that function's encoding.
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
    EXPECT_TRUE(runMainLoopUntil([&] { return log.saw(expected->absoluteString()); }, test::patience))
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
    // The second round uses an empty text: Control+Return hands over even that, unlike plain
    // Return, which ignores a blank field.
    for (const std::string& text : {std::string("  what is on my tabs? "), std::string()}) {
        openBar("");
        type(text);
        press(XK_Return, true);
        EXPECT_FALSE(state().commandOpen.get()) << text;
        EXPECT_TRUE(state().tavviOpen.get());
        // This tests that the optional holds a value, so an empty question passes and a question
        // that was never set does not.
        ASSERT_TRUE(state().pendingQuestion.get()) << text;
        EXPECT_EQ(*state().pendingQuestion.get(), text);
        // Cleared so that the next round's presence check cannot pass on this round's question.
        state().pendingQuestion.set(std::nullopt);
    }
}

// Ctrl+L shows the whole address selected, so the user sees that typing
// replaces it: the field draws the selection's tint behind the text.
TEST_F(CommandBarKeys, ControlLShowsTheWholeAddressSelected) {
    showInActiveTab("http://example.test/some/long/page");
    const std::string address = store_->active()->url.get()->absoluteString();
    // The key goes to the window's view and not to the field, because the bar is still closed and
    // has no focus yet.
    ASSERT_TRUE(realKey(*view_, XK_l, true));
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            // Selection bounds count characters, not bytes, hence g_utf8_strlen. For the address
            // above the selection must run from 0 to 34.
            int start = 0, end = 0;
            return holdsFocus(bar().field()) && bar().field().get_selection_bounds(start, end) && start == 0 &&
                   end == static_cast<int>(g_utf8_strlen(address.c_str(), -1));
        },
        test::patience));
    EXPECT_EQ(std::string(bar().field().get_text()), address);
    // The picture is taken only after the opening has settled, so a half-open bar cannot change
    // the count of tinted pixels.
    ASSERT_TRUE(waitUntilOpenSettled());

    auto image = renderShown(bar().field());
    ASSERT_TRUE(image);
    int tinted = 0;
    for (int y = 0; y < image->height(); ++y)
        for (int x = 0; x < image->width(); ++x) {
            const Pixel p = image->at(x, y);
            // Grey, white and black have equal red and blue and so never count. A pixel with red
            // 50 and blue 95 does: the gap is 45 and blue is above 90.
            if (p.alpha > 0 && p.blue > p.red + 40 && p.blue > 90)
                ++tinted;
        }
    // Most of the text's run is covered by the tint.
    EXPECT_GT(tinted, image->width() * image->height() / 10)
        << "of " << image->width() << "x" << image->height();
}

// Whatever the text, everything the open bar shows stays inside the notch:
// each widget's visible part (after the clipping of its ancestors) lies
// between the notch's ears.
TEST_F(CommandBarKeys, ALongTextStaysInsideTheOpenNotch) {
    openBar(
        "how do the tides of the north sea change over a whole year, and what makes the spring tides "
        "higher than the others along the coast of the netherlands and belgium");
    ASSERT_TRUE(waitUntilOpenSettled());
    AddressNotchBody& notchBody = *body();
    const double left = AddressNotchBody::ear;
    const double right = notchBody.get_width() - AddressNotchBody::ear;
    // Guards the checks below: a notch no wider than its two ears would leave no room to lie in.
    ASSERT_GT(right, left);
    int checked = 0;
    // A std::function, because the visitor has to call itself by name for each child.
    std::function<void(Gtk::Widget&)> visit = [&](Gtk::Widget& widget) {
        for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling()) {
            // Skipping an unmapped child also skips everything below it, since the recursive call
            // comes later in the loop.
            if (!child->get_mapped())
                continue;
            graphene_rect_t box;
            if (!gtk_widget_compute_bounds(child->gobj(), notchBody.gobj(), &box))
                continue;
            double from = box.origin.x, to = box.origin.x + box.size.width;
            // Each ancestor that hides its overflow narrows the span. A label from 40 to 900
            // inside a clip from 40 to 500 counts as 40 to 500. Ancestors that let content
            // overflow change nothing.
            for (Gtk::Widget* clip = child->get_parent(); clip && clip != &notchBody;
                 clip = clip->get_parent()) {
                graphene_rect_t clipBox;
                if (clip->get_overflow() == Gtk::Overflow::HIDDEN &&
                    gtk_widget_compute_bounds(clip->gobj(), notchBody.gobj(), &clipBox)) {
                    from = std::max(from, static_cast<double>(clipBox.origin.x));
                    to = std::min(to, static_cast<double>(clipBox.origin.x + clipBox.size.width));
                }
            }
            // A widget clipped away entirely ends with to <= from and shows nothing, so it is not
            // checked. Its children are still visited.
            if (to > from) {
                ++checked;
                // Half a pixel of tolerance absorbs fractional positions from the layout.
                EXPECT_GE(from, left - 0.5) << G_OBJECT_TYPE_NAME(child->gobj());
                EXPECT_LE(to, right + 0.5) << G_OBJECT_TYPE_NAME(child->gobj());
            }
            visit(*child);
        }
    };
    visit(bar());
    // Without this the test would also pass if the walk had found no widgets to measure.
    EXPECT_GT(checked, 10);
    // The two choices share the width evenly, their texts cut within it.
    EXPECT_EQ(bar().primaryButton().get_width(), bar().askButton().get_width());
}

TEST_F(CommandBarKeys, EscapeClosesAndKeepsTheText) {
    openBar("half typed");
    press(XK_Escape);
    EXPECT_FALSE(state().commandOpen.get());
    EXPECT_EQ(state().query.get(), "half typed");
    EXPECT_FALSE(holdsFocus(bar().field())) << "keys go back to the page";
}

TEST_F(CommandBarKeys, TabAndRightAcceptTheCompletionInTheSitesOwnCase) {
    visitExampleSite();
    for (unsigned long key : {XK_Tab, XK_Right}) {
        openBar("");
        type("EXA");
        // The ghost is what remains of "example.test" after the three typed characters. Accepting
        // it appends it, so the typed capitals stay and the field reads "EXAmple.test".
        ASSERT_EQ(bar().ghost(), "mple.test");
        EXPECT_EQ(bar().keyHint(), "tab ⇥");
        press(key);
        EXPECT_EQ(state().query.get(), "EXAmple.test");
        EXPECT_EQ(bar().field().get_text(), "EXAmple.test");
        EXPECT_TRUE(holdsFocus(bar().field())) << "the caret stays in the field";
        EXPECT_TRUE(state().commandOpen.get());
        EXPECT_EQ(bar().ghost(), "");
        EXPECT_EQ(bar().keyHint(), "esc");
        // Closes the bar so that the round for the second key opens it afresh.
        state().commandOpen.update(false);
    }
}

TEST_F(CommandBarKeys, TabWithoutACompletionIsLeftToTheWindow) {
    openBar("");
    type("zzz");
    ASSERT_EQ(bar().ghost(), "");
    press(XK_Tab);
    EXPECT_EQ(state().query.get(), "zzz");
    EXPECT_FALSE(holdsFocus(bar().field())) << "Tab moved the focus on";
}

TEST_F(CommandBarKeys, UpAndDownMoveTheSelectionWithinTheRows) {
    const auto now = BrowserStore::Clock::now();
    std::vector<BrowserStore::Visit> visits;
    // A higher number is a newer page: /today0 is 60 seconds old and /today5 is 55. The four rows
    // are therefore 5, 4, 3 and 2 from the top.
    for (int i = 0; i < 6; ++i)
        visits.push_back({Uuid::random(), page(server_.url("/today" + std::to_string(i))),
                          "Today " + std::to_string(i), now - std::chrono::seconds(60 - i)});
    store_->visits.set(visits);
    openBar("");
    // An empty field lists the last four of today's pages.
    ASSERT_EQ(bar().entries().size(), 4u);
    EXPECT_EQ(bar().sectionHeaders(), std::vector<std::string>{"EARLIER TODAY"});

    press(XK_Up);
    // A selection of -1 stands for the primary row above the list, and 0 is the first listed row.
    EXPECT_EQ(bar().selection(), -1) << "Up at the top stays there";
    EXPECT_TRUE(bar().primaryButton().has_css_class("highlighted"));
    // Five presses on four rows: the last one finds the selection at 3 and must leave it there,
    // without wrapping round.
    const int downs[] = {0, 1, 2, 3, 3};
    for (int expected : downs) {
        press(XK_Down);
        EXPECT_EQ(bar().selection(), expected);
    }
    EXPECT_FALSE(bar().primaryButton().has_css_class("highlighted"));
    EXPECT_TRUE(bar().rowButtons()[3]->get_child()->has_css_class("selected"));
    press(XK_Up);
    EXPECT_EQ(bar().selection(), 2);
    EXPECT_TRUE(holdsFocus(bar().field()));

    // Return runs the selected row: the third newest of today's pages.
    auto tab = store_->active();
    // Row 2 holds /today3, as the rows run 5, 4, 3, 2.
    press(XK_Return);
    EXPECT_FALSE(state().commandOpen.get());
    EXPECT_TRUE(runMainLoopUntil([&] { return server_.hits("/today3") == 1; }, test::patience));
    EXPECT_TRUE(runMainLoopUntil([&] { return tab->url.get() == page(server_.url("/today3")); }, test::patience));
}

TEST_F(CommandBarKeys, TypingAfterMovingTheSelectionGivesReturnToThePrimaryRow) {
    const Url target = page(server_.url("/primary"));
    store_->visits.set(
        {{Uuid::random(), page(server_.url("/elsewhere")), "Elsewhere", BrowserStore::Clock::now()}});
    openBar("");
    press(XK_Down);
    ASSERT_EQ(bar().selection(), 0);
    type(target.absoluteString());
    // New text drops the selected row 0, so Return acts on the typed address and not on the row
    // chosen before.
    EXPECT_EQ(bar().selection(), -1);
    press(XK_Return);
    EXPECT_TRUE(runMainLoopUntil([&] { return server_.hits("/primary") == 1; }, test::patience));
    // Read only after /primary has been requested, so Return has already been acted on by then.
    EXPECT_EQ(server_.hits("/elsewhere"), 0);
}

TEST_F(CommandBarKeys, DownWithoutRowsKeepsNoSelection) {
    openBar("");
    ASSERT_TRUE(bar().entries().empty());
    press(XK_Down);
    // With no rows there is no index 0 to move to, so the selection stays on the primary row.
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
        // Both rounds use the same title, so one typed text finds either bookmark and only the
        // address differs.
        store_->bookmarks().add({{*url, "Zebra mark"}});
        auto tab = store_->active();
        UriLog log(*tab);
        openBar("");
        type("zebra");
        ASSERT_FALSE(bar().entries().empty()) << c.address;
        // The bookmark must be the first row, because a single Down is used to select it.
        ASSERT_EQ(bar().entries().front().section, "Bookmarks");
        press(XK_Down);
        press(XK_Return);
        if (c.loads) {
            EXPECT_FALSE(state().commandOpen.get());
            EXPECT_TRUE(runMainLoopUntil([&] { return server_.hits("/marked") == 1; }, test::patience));
        } else {
            EXPECT_TRUE(state().commandOpen.get()) << "the refused row leaves the bar open";
            // Lets work queued by Return run first, so that a load started late would already be
            // in the log.
            ASSERT_TRUE(runPendingWork());
            EXPECT_TRUE(log.uris.empty()) << log.uris.front();
        }
        // Emptied after each round, so that the next round's first row is its own bookmark.
        for (const auto& bookmark : store_->bookmarks().items())
            store_->bookmarks().remove(bookmark);
        state().commandOpen.update(false);
    }
}

}  // namespace
}  // namespace orvo::test
