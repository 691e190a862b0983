/*
 * Drives the find bar of a real browser window with keys and clicks sent as real input, and reads
 * the outcome from both ends: the bar's status line and the selection inside the web page. Ctrl+F
 * opens the bar in the page's card, typing searches the active tab, and the bar is gone again once
 * the window's find state is off. Input, search and focus settle through the main loop, so the
 * tests wait for an effect before they build on it. The last test sets up the bar alone, without a
 * tab, to see which keys get past it.
 */
#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <webkit/webkit.h>

#include <memory>
#include <string>

#include <gtkmm.h>
#include <nlohmann/json.hpp>

#include "BrowserWindowFixture.h"
#include "core/PageEvaluation.h"
#include "core/RealInput.h"
#include "notch/BrowserFindBar.h"
#include "support/Frames.h"
#include "support/Limits.h"
#include "window/BrowserMenu.h"
#include "window/BrowserPageCard.h"
#include "window/PageCardFrame.h"

namespace orvo::test {
namespace {

// Three paragraphs with the same word in three casings, far apart.
const char* const orchard =
    "<html><head><title>Page orchard</title></head><body>"
    "<p id='first'>An apple a day.</p><div style='height:1500px'></div>"
    "<p id='second'>Apple pie.</p><div style='height:1500px'></div>"
    "<p id='third'>APPLE juice.</p><div style='height:1500px'></div>"
    "</body></html>";

class FindBarTest : public BrowserWindowTest {
  protected:
    void SetUp() override {
        // The document's title has to be "Page orchard", because finished() builds the title it
        // waits for from the path: "/orchard" without its slash, after "Page ".
        server_.serve("/orchard", 200, "text/html", orchard);
        openWindow();
    }

    // Hides the fixture's bar(), which is the top bar; here that one is reached through
    // view().topBar(). The result is null while the find bar is closed, so the tests fetch it anew
    // instead of keeping the pointer across a close.
    BrowserFindBar* bar() { return view().card().findBar(); }
    WindowState& state() { return view().state(); }

    // Loads the orchard in the active tab and gives it the keys. (Not with
    // a click: that would put the caret where the next search starts.)
    BrowserTab& openOrchard() {
        BrowserTab& tab = load("orchard");
        // The view is on screen before it is given the focus. Typed keys go to whatever holds the
        // focus, so a later Ctrl+F starts from the page.
        EXPECT_TRUE(runMainLoopUntil([&] { return tab.webView().widget().get_mapped(); }, test::patience));
        tab.webView().widget().grab_focus();
        EXPECT_TRUE(runMainLoopUntil([&] { return pageHasFocus(tab); }, test::patience));
        return tab;
    }

    bool focusIn(Gtk::Widget& widget) {
        // The focus may sit on an inner part, as with an entry whose text child takes the keys, so
        // descendants count. No focus at all gives false.
        auto* focus = window_->get_focus();
        return focus && (focus == &widget || focus->is_ancestor(widget));
    }
    bool pageHasFocus(BrowserTab& tab) { return focusIn(tab.webView().widget()); }

    // Types a key as real input.
    void press(unsigned int keysym, bool control = false) {
        // A failed assertion leaves only this helper; the calling test keeps running.
        ASSERT_TRUE(realKey(view(), keysym, control)) << "no test input extension on this display";
    }
    void type(const std::string& text) {
        // For printable Latin-1 characters the X keysym equals the character code, 'a' being 0x61
        // in both, so the text needs no table of keys.
        for (char c : text)
            press(static_cast<unsigned char>(c));
    }

    // Opens the bar with Ctrl+F and waits for it to take the keys.
    void openBar() {
        press(XK_f, true);
        ASSERT_TRUE(runMainLoopUntil([&] { return bar() && focusIn(bar()->field()); }, test::patience));
        // Once it has come in, it takes the pointer too.
        ASSERT_TRUE(runMainLoopUntil([&] { return bar()->get_opacity() > 0.99; }, test::patience));
    }

    bool waitForStatus(const std::string& status) {
        return runMainLoopUntil(
            [&] { return bar() && bar()->showsStatus() && bar()->statusText() == status; }, test::patience);
    }

    // The id of the paragraph the page's selection is in; "" for none.
    std::string selectedParagraph(BrowserTab& tab) {
        // A match lies in a text node, whose parent element is the paragraph with the id. An empty
        // reply or one that is not a string also yields "", as the parser is told not to throw.
        const std::string json = evaluatePageJson(
            tab.webView().view(),
            "(() => { const s = window.getSelection();"
            " return s.rangeCount && s.anchorNode ? s.anchorNode.parentElement.id : ''; })()",
            test::patience);
        const auto id = nlohmann::json::parse(json.empty() ? "\"\"" : json, nullptr, false);
        return id.is_string() ? id.get<std::string>() : std::string();
    }

    bool selectionMovesTo(BrowserTab& tab, const std::string& paragraph) {
        std::string last;
        const bool moved = runMainLoopUntil(
            [&] {
                // Kept outside the condition so that a failure can name the paragraph where the
                // selection stayed.
                last = selectedParagraph(tab);
                return last == paragraph;
            },
            test::patience);
        if (!moved)
            ADD_FAILURE() << "the selection is in \"" << last << "\", not \"" << paragraph << "\"";
        return moved;
    }
};

TEST_F(FindBarTest, CtrlFOpensAnEmptyBarWithTheKeysInItsField) {
    openOrchard();
    EXPECT_FALSE(bar());
    openBar();
    EXPECT_TRUE(state().findOpen.get());
    EXPECT_EQ(bar()->field().get_text(), "");
    EXPECT_EQ(bar()->field().get_placeholder_text(), "Find in page");
    EXPECT_FALSE(bar()->showsStatus());
    EXPECT_FALSE(bar()->found().has_value());
    // In the page's top-trailing corner, 12 points in.
    auto* content = view().card().frame();
    ASSERT_TRUE(runMainLoopUntil([&] { return bar()->get_width() > 0 && bar()->get_opacity() > 0.99; },
                                 test::patience));
    double x = 0, y = 0;
    // The offsets are taken within the page's frame: in a frame 1000 wide, a bar 300 wide has to
    // start at x 688, which leaves 12 at its right.
    ASSERT_TRUE(bar()->translate_coordinates(*content, 0, 0, x, y));
    EXPECT_NEAR(y, 12, 1);
    EXPECT_NEAR(x + bar()->get_width(), content->get_width() - 12, 1);
    EXPECT_EQ(bar()->get_height(), BrowserFindBar::height);
}

TEST_F(FindBarTest, TypingFindsAndReturnAndTheButtonsStepRoundThePage) {
    BrowserTab& tab = openOrchard();
    openBar();
    // The search ignores case, so this one word steps through "apple", "Apple" and "APPLE" in page
    // order. Typing alone already selects the first, before Return is pressed.
    type("apple");
    ASSERT_TRUE(waitForStatus("Found"));
    EXPECT_EQ(bar()->text(), "apple");
    EXPECT_TRUE(selectionMovesTo(tab, "first"));

    press(XK_Return);
    EXPECT_TRUE(selectionMovesTo(tab, "second"));
    ASSERT_TRUE(realClick(bar()->nextButton(), false));
    EXPECT_TRUE(selectionMovesTo(tab, "third"));
    ASSERT_TRUE(realClick(bar()->nextButton(), false));
    EXPECT_TRUE(selectionMovesTo(tab, "first")) << "round the end of the page";
    ASSERT_TRUE(realClick(bar()->previousButton(), false));
    EXPECT_TRUE(selectionMovesTo(tab, "third")) << "back round the start";
    ASSERT_TRUE(realClick(bar()->previousButton(), false));
    EXPECT_TRUE(selectionMovesTo(tab, "second"));
    EXPECT_EQ(bar()->statusText(), "Found");
}

TEST_F(FindBarTest, AMissShowsTheRedStatusAndAnEmptyFieldShowsNone) {
    openOrchard();
    openBar();
    // "appl" is in the page and the last letter spoils it, so one Backspace below turns the miss
    // into a hit and four more empty the field.
    type("applx");
    ASSERT_TRUE(waitForStatus("No matches"));
    // An empty optional would not equal false here, so this tells a search that missed from no
    // search at all, which is checked with has_value() further down.
    EXPECT_EQ(bar()->found(), false);
    // The status line is the only label of the bar; the miss colours it red.
    bool red = false;
    for (auto* child = bar()->field().get_next_sibling(); child; child = child->get_next_sibling())
        red = red || child->has_css_class("miss");
    EXPECT_TRUE(red);

    press(XK_BackSpace);
    ASSERT_TRUE(waitForStatus("Found"));
    for (int i = 0; i < 4; ++i)
        press(XK_BackSpace);
    ASSERT_TRUE(runMainLoopUntil([&] { return bar()->text().empty(); }, test::patience));
    EXPECT_FALSE(bar()->showsStatus());
    EXPECT_FALSE(bar()->found().has_value());
    // Return and both buttons on an empty field search nothing.
    press(XK_Return);
    ASSERT_TRUE(realClick(bar()->nextButton(), false));
    ASSERT_TRUE(realClick(bar()->previousButton(), false));
    // The clicks are handled by the time the window has drawn after them.
    ASSERT_TRUE(waitForFrames(*bar()));
    EXPECT_FALSE(bar()->showsStatus());
    EXPECT_FALSE(bar()->found().has_value());
}

TEST_F(FindBarTest, EscapeClosesTheBarTheKeysGoBackToThePageAndReopeningStartsEmpty) {
    BrowserTab& tab = openOrchard();
    openBar();
    type("apple");
    ASSERT_TRUE(waitForStatus("Found"));
    press(XK_Escape);
    ASSERT_TRUE(runMainLoopUntil([&] { return !state().findOpen.get(); }, test::patience));
    EXPECT_FALSE(bar());
    EXPECT_TRUE(runMainLoopUntil([&] { return pageHasFocus(tab); }, test::patience));

    openBar();
    EXPECT_EQ(bar()->field().get_text(), "");
    EXPECT_FALSE(bar()->showsStatus());

    // The close button closes it as well.
    ASSERT_TRUE(realClick(bar()->closeButton(), false));
    ASSERT_TRUE(runMainLoopUntil([&] { return !state().findOpen.get(); }, test::patience));
    EXPECT_FALSE(bar());
}

TEST_F(FindBarTest, TheMenuItemOpensTheBar) {
    openOrchard();
    // The menu itself is not opened: this ties its label to the action's name, and activating that
    // name on the view covers the rest.
    EXPECT_EQ(view().topBar().moreMenu().actionFor("Find in Page…"), "browser.find");
    view().activate_action("browser.find");
    ASSERT_TRUE(runMainLoopUntil([&] { return bar() && focusIn(bar()->field()); }, test::patience));
}

TEST_F(FindBarTest, TheOpenBarFollowsTheSelectedTab) {
    BrowserTab& first = openOrchard();
    openBar();
    type("pie");
    ASSERT_TRUE(waitForStatus("Found"));
    EXPECT_TRUE(selectionMovesTo(first, "second"));

    store().newTab(page("orchard"), true);
    auto second = store().active();
    ASSERT_NE(second.get(), &first);
    ASSERT_TRUE(finished(*second, page("orchard")));
    ASSERT_TRUE(runMainLoopUntil([&] { return bar() && bar()->tab() == second; }, test::patience));
    EXPECT_EQ(bar()->text(), "pie") << "the text stays";
    EXPECT_EQ(bar()->statusText(), "Found") << "and so does the status";

    // The status kept above comes from the first tab's search, so this step is what shows that the
    // new page is searched. "pie" occurs in the second paragraph alone.
    ASSERT_TRUE(realClick(bar()->nextButton(), false));
    EXPECT_TRUE(selectionMovesTo(*second, "second")) << "the next search runs on the page now shown";
}

// The bar alone, with nothing to search: Escape in its field closes it and
// reaches nothing around it.
TEST(FindBarKeys, EscapeInTheFieldIsHandledByTheBar) {
    int closes = 0;
    int escapesAround = 0;
    Gtk::Window window;
    Gtk::Box around;
    auto keys = Gtk::EventControllerKey::create();
    // Listens on the box around the bar in the bubble phase, so it hears a key only if the widgets
    // inside let it through. Returning false leaves the key's further handling unchanged.
    keys->signal_key_pressed().connect(
        [&](guint keyval, guint, Gdk::ModifierType) {
            escapesAround += keyval == GDK_KEY_Escape;
            return false;
        },
        false);
    around.add_controller(keys);
    // No tab is given, and the close callback merely counts, so the bar stays in the window and
    // can take another key afterwards.
    BrowserFindBar bar(nullptr, [&] { ++closes; });
    around.append(bar);
    window.set_child(around);
    window.set_default_size(500, 120);
    window.present();
    // The test does not focus the field itself; the bar has to do so once it is shown.
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return window.get_focus() && window.get_focus()->is_ancestor(bar.field()); }, test::patience));
    ASSERT_TRUE(realKey(bar, XK_Escape, false));
    // The close callback can run before the key has finished travelling outwards, so this alone
    // does not prove that the box missed it.
    ASSERT_TRUE(runMainLoopUntil([&] { return closes == 1; }, test::patience));
    // The key's whole handling has run.
    ASSERT_TRUE(runPendingWork());
    EXPECT_EQ(escapesAround, 0);
    // Other keys pass by as usual.
    ASSERT_TRUE(realKey(bar, XK_q, false));
    EXPECT_TRUE(runMainLoopUntil([&] { return bar.text() == "q"; }, test::patience));
}

}  // namespace
}  // namespace orvo::test
