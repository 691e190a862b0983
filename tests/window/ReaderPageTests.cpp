/*
 * Drives the reader through a browser window with real key events and clicks, and compares the
 * store's reader state with the view on screen. Each test opens a window, loads an article from
 * the local server, shows the reader by shortcut or by the store's toggle, then runs the main loop
 * until the expected view appears. The view is found by walking the widget tree, since it comes
 * and goes while the window stays. Long articles give the key tests room to scroll.
 */
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "../core/RealInput.h"
#include "BrowserWindowFixture.h"
#include "core/PageEvaluation.h"
#include "notch/ReaderView.h"
#include "support/Limits.h"

using namespace orvo;
using namespace orvo::test;

namespace {

class ReaderPage : public BrowserWindowTest {
  protected:
    // The reader the window shows, if any: one that is mapped and not fading out.
    ReaderView* shownReader() { return find(view()); }

    // Searches depth first and returns the first match, or null. The revealer's target state turns
    // false as soon as closing begins, while the reader stays mapped until the fade ends, so a
    // closing reader already counts as gone. A mapped reader without a revealer as its parent
    // counts as shown.
    static ReaderView* find(Gtk::Widget& widget) {
        for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling()) {
            if (auto* reader = dynamic_cast<ReaderView*>(child)) {
                auto* fade = dynamic_cast<Gtk::Revealer*>(reader->get_parent());
                if (reader->get_mapped() && (!fade || fade->get_reveal_child()))
                    return reader;
            }
            if (auto* found = find(*child))
                return found;
        }
        return nullptr;
    }

    // An article of `paragraphs` paragraphs of 700 characters each.
    BrowserTab& loadArticle(int paragraphs = 1) {
        std::string body;
        for (int i = 0; i < paragraphs; ++i) {
            std::string words;
            // Whole words are added until the length reaches 700, so a paragraph may run slightly
            // over: "word0 " has 6 characters and stops at 117 repeats, 702 characters.
            while (words.size() < 700)
                words += "word" + std::to_string(i) + " ";
            body += "<p>" + (paragraphs == 1 ? std::string(700, 'a') : words) + "</p>";
        }
        server_.serve("/story", 200, "text/html",
                      "<html><head><title>Story</title></head><body><nav><p>Home</p></nav><article>"
                      "<h1>Story</h1>" +
                          body + "</article></body></html>");
        const Url url = *Url::parse(server_.url("/story"));
        store().open(url.absoluteString(), false);
        auto tab = store().active();
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. After a timeout the test therefore goes on with whatever tab is active.
        EXPECT_TRUE(runMainLoopUntil(
            [&] { return tab->url.get() == url && !tab->isLoading.get() && tab->title() == "Story"; },
            test::patience));
        return *tab;
    }
};

}  // namespace

TEST_F(ReaderPage, TheShortcutShowsTheArticleAndExitLeavesIt) {
    openWindow();
    BrowserTab& tab = loadArticle();
    EXPECT_FALSE(shownReader());

    ASSERT_TRUE(realKey(view(), XK_R, {XK_Control_L, XK_Shift_L}));
    ASSERT_TRUE(runMainLoopUntil([&] { return shownReader() != nullptr; }, test::patience));
    ReaderView* reader = shownReader();
    // The title is the column's second paragraph, after the meta line.
    auto buffer = reader->column().get_buffer();
    auto titleEnd = buffer->get_iter_at_line(1);
    // Stops before the line break, so the compared text is the title alone.
    titleEnd.forward_to_line_end();
    EXPECT_EQ(buffer->get_text(buffer->get_iter_at_line(1), titleEnd), "Story");
    EXPECT_EQ(store().reader.get()->tab, tab.id());
    EXPECT_FALSE(reader->controlsShown());

    click(reader->exitButton());
    // The state is checked at once, but the view gets a wait, since it may still be fading out.
    EXPECT_FALSE(store().reader.get());
    EXPECT_TRUE(runMainLoopUntil([&] { return shownReader() == nullptr; }, test::patience));
}

TEST_F(ReaderPage, LeavingThePageEndsTheReaderAndAPageWithoutArticleKeepsThePage) {
    openWindow();
    loadArticle();
    store().toggleReader();
    ASSERT_TRUE(runMainLoopUntil([&] { return shownReader() != nullptr; }, test::patience));

    load("plain");
    EXPECT_TRUE(runMainLoopUntil([&] { return shownReader() == nullptr; }, test::patience));

    // Nothing to read: the toggle beeps and the page stays.
    store().reader.set(std::nullopt);
    // With the state emptied just above, this toggle asks for a reader instead of closing one.
    store().toggleReader();
    // The page answers a later script after the toggle's question.
    ASSERT_EQ(test::evaluatePageJson(store().active()->webView().view(), "1"), "1")
        << "the page never answered";
    // A reader that must not appear gives no condition to wait for, so the work already queued is
    // run before checking that there is none.
    ASSERT_TRUE(test::runPendingWork());
    EXPECT_FALSE(store().reader.get());
    EXPECT_FALSE(shownReader());
}

// A key typed right after the reader's shortcut, before the reader shows,
// waits for it and scrolls the reader, not the page underneath.
TEST_F(ReaderPage, AKeyTypedRightAfterTheShortcutGoesToTheReader) {
    openWindow();
    BrowserTab& tab = loadArticle(120);
    Gtk::Widget& web = tab.webView().widget();
    auto* window = dynamic_cast<Gtk::Window*>(view().get_root());
    // The page must hold the focus first: only then would a key that the reader failed to get
    // scroll the page and show up in the last check.
    ASSERT_TRUE(runMainLoopUntil([&] { return window->get_focus() == &web; }, test::patience))
        << "the page has not the keys";
    ASSERT_TRUE(realKey(view(), XK_R, {XK_Control_L, XK_Shift_L}));
    ASSERT_TRUE(realKey(view(), XK_End, {}));
    ASSERT_TRUE(runMainLoopUntil([&] { return shownReader() != nullptr; }, test::patience));
    ReaderView* reader = shownReader();
    auto adjustment = reader->scroller().get_vadjustment();
    EXPECT_TRUE(runMainLoopUntil(
        [&] {
            // The length check keeps a column that is not laid out yet from passing: with upper
            // and page size both 600, a value of 0 would already count as the end.
            return adjustment->get_upper() > 10 * adjustment->get_page_size() &&
                   adjustment->get_value() >= adjustment->get_upper() - adjustment->get_page_size() - 1;
        },
        test::patience))
        << "End did not reach the reader: it stands at " << adjustment->get_value() << " of "
        << adjustment->get_upper();
    EXPECT_EQ(test::evaluatePageJson(tab.webView().view(), "scrollY"), "0") << "End scrolled the page";
}

// Opened, the reader has the keys in its reading column, which scrolls with
// them as a page does; Space never leaves the reader, and Tab goes on to
// the capsule's buttons.
TEST_F(ReaderPage, TheKeysScrollTheReadingColumnAndTabReachesTheCapsule) {
    openWindow();
    loadArticle(120);
    ASSERT_TRUE(realKey(view(), XK_R, {XK_Control_L, XK_Shift_L}));
    ASSERT_TRUE(runMainLoopUntil([&] { return shownReader() != nullptr; }, test::patience));
    ReaderView* reader = shownReader();
    auto* window = dynamic_cast<Gtk::Window*>(view().get_root());
    // Waits for the focus and, on failure, names the type of the widget that holds it instead.
    const auto focusIn = [&](Gtk::Widget& widget) -> testing::AssertionResult {
        if (runMainLoopUntil([&] { return window->get_focus() == &widget; }, test::patience))
            return testing::AssertionSuccess();
        Gtk::Widget* focus = window->get_focus();
        return testing::AssertionFailure()
               << "the keys are on a " << (focus ? G_OBJECT_TYPE_NAME(focus->gobj()) : "nothing")
               << (focus && focus->is_ancestor(*reader) ? " in the reader" : " outside the reader");
    };
    ASSERT_TRUE(focusIn(reader->column())) << "the keys are not in the reading column";

    auto adjustment = reader->scroller().get_vadjustment();
    ASSERT_TRUE(runMainLoopUntil([&] { return adjustment->get_upper() > 10 * adjustment->get_page_size(); },
                                 test::patience))
        << "the article is not long: " << adjustment->get_upper();
    // The text view may still be correcting its height estimate, so being near the upper bound is
    // not enough: the last line must also lie inside the visible part. Both rectangles are in
    // buffer coordinates and compare directly.
    const auto atEnd = [&] {
        Gdk::Rectangle visible, last;
        reader->column().get_visible_rect(visible);
        reader->column().get_iter_location(reader->column().get_buffer()->end(), last);
        return adjustment->get_value() >= adjustment->get_upper() - adjustment->get_page_size() - 1 &&
               last.get_y() + last.get_height() <= visible.get_y() + visible.get_height();
    };
    struct Step {
        const char* what;
        unsigned int key;
        bool shift;
        // Where the column is to end up, from where it was; none: at the end.
        std::function<std::optional<double>(double)> target;
    };
    // The distances are copied because the returned function outlives this call. The increments
    // are read when a step runs, so they match the layout at that moment.
    const auto by = [&](double lines, double pages) {
        return [&, lines, pages](double from) -> std::optional<double> {
            return from + lines * adjustment->get_step_increment() + pages * adjustment->get_page_increment();
        };
    };
    // With a line L and a page P, a start at 0 gives L, L+P, L+2P, 2L+2P, L+2P, L+P, L, the end,
    // the end less P, and 0. No move by a distance runs into either end, where it would be cut
    // short.
    const std::vector<Step> steps{
        {"Down", XK_Down, false, by(1, 0)},
        {"Page Down", XK_Page_Down, false, by(0, 1)},
        {"Space", XK_space, false, by(0, 1)},
        {"Down again", XK_Down, false, by(1, 0)},
        {"Up", XK_Up, false, by(-1, 0)},
        {"Shift+Space", XK_space, true, by(0, -1)},
        {"Page Up", XK_Page_Up, false, by(0, -1)},
        {"End", XK_End, false, [](double) { return std::nullopt; }},
        {"Page Up from the end", XK_Page_Up, false, by(0, -1)},
        {"Home", XK_Home, false, [](double) { return 0.0; }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Taken before the key is sent. The wait below lets each scroll arrive first, so the next
        // step does not measure from a column still moving.
        const double from = adjustment->get_value();
        const auto target = step.target(from);
        ASSERT_TRUE(step.shift ? realKey(view(), step.key, {XK_Shift_L}) : realKey(view(), step.key, false));
        const bool arrived = runMainLoopUntil(
            [&] { return target ? std::abs(adjustment->get_value() - *target) < 1 : atEnd(); },
            test::patience);
        EXPECT_TRUE(arrived) << "from " << from << " to " << adjustment->get_value() << ", not "
                             << (target ? std::to_string(*target) : "the end") << " of "
                             << adjustment->get_upper();
        EXPECT_EQ(window->get_focus(), &reader->column());
        // Comparing pointers also catches a reader that was closed and replaced by a new one.
        EXPECT_EQ(shownReader(), reader) << "the key left the reader";
    }

    // Tab goes on to the capsule: its size and theme button, then Exit
    // Reader; Shift+Tab comes back.
    ASSERT_TRUE(realKey(view(), XK_Tab, false));
    EXPECT_TRUE(focusIn(reader->controlsButton()));
    ASSERT_TRUE(realKey(view(), XK_Tab, false));
    EXPECT_TRUE(focusIn(reader->exitButton()));
    // Going back is checked stop by stop, so the focus order has to hold in both directions.
    ASSERT_TRUE(realKey(view(), XK_Tab, {XK_Shift_L}));
    EXPECT_TRUE(focusIn(reader->controlsButton()));
    ASSERT_TRUE(realKey(view(), XK_Tab, {XK_Shift_L}));
    EXPECT_TRUE(focusIn(reader->column()));
}
