#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <initializer_list>
#include <memory>
#include <string>

#include <gtkmm.h>

#include "../core/PageEvaluation.h"
#include "../core/RealInput.h"
#include "../core/WindowManager.h"
#include "BrowserWindowFixture.h"
#include "core/BrowserTab.h"
#include "notch/AddressNotch.h"
#include "notch/CommandBar.h"
#include "notch/NotchRestingPill.h"
#include "support/Frames.h"
#include "support/Limits.h"
#include "support/WidgetRender.h"
#include "window/BrowserNavButtons.h"
#include "window/BrowserTabColumn.h"
#include "window/BrowserTabRow.h"
#include "window/BrowserTopBar.h"

namespace orvo {
namespace {

using namespace std::chrono_literals;

// A real browser window on a page that asks before it is left while its
// field holds text, driven with real keys and clicks as a user would: the
// engine puts its own question over the page when an address typed into the
// command bar would leave it.
class LeavePageTest : public test::OnDesk<test::BrowserWindowTest> {
  protected:
    void key(unsigned int keysym, std::initializer_list<unsigned int> modifiers = {}) {
        ASSERT_TRUE(test::realKey(view(), keysym, modifiers)) << "no test input extension on this display";
    }

    // Types lower-case letters, digits and the characters of an address with
    // real keys (US layout, as Xvfb has it).
    void typeText(const std::string& text) {
        for (char c : text) {
            if (c == ':')
                key(XK_colon, {XK_Shift_L});
            else
                key(static_cast<unsigned char>(c));
        }
    }

    bool focusIn(const Gtk::Widget& widget) {
        auto* focus = window_->get_focus();
        return focus && (focus == &widget || focus->is_ancestor(const_cast<Gtk::Widget&>(widget)));
    }

    // A field over the whole page that writes what it holds into the title;
    // the page asks before it is left while the field holds anything.
    void loadFormPage() {
        server_.serve("/form", 200, "text/html",
                      "<html><head><title>Page form</title></head><body style='margin:0'>"
                      "<textarea autofocus style='position:fixed;left:0;top:0;width:100%;height:100%;border:0'"
                      " oninput='document.title = \"Page form \" + this.value'></textarea>"
                      "<script>addEventListener('beforeunload', e => {"
                      " if (document.querySelector('textarea').value) { e.preventDefault(); e.returnValue = ''; }"
                      "})</script></body></html>");
        store().open(server_.url("/form"), false);
        ASSERT_TRUE(finished(*store().active(), *Url::parse(server_.url("/form"))));
    }

    // Clicks into the page's field and types `text` there, after what it
    // holds, until the page is titled `title`; the engine asks before
    // leaving a page only once the user has acted in it.
    void typeIntoPage(const std::string& text, const std::string& title) {
        BrowserTab& tab = *store().active();
        Gtk::Widget& web = tab.webView().widget();
        ASSERT_TRUE(runMainLoopUntil([&] { return web.get_mapped() && web.get_width() > 0; }, test::patience));
        ASSERT_TRUE(test::realClick(web, false));
        ASSERT_TRUE(runMainLoopUntil([&] { return focusIn(web); }, test::patience))
            << "the click did not give the page the keys";
        // The page has taken the click and knows it has the keys.
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                return test::evaluatePageJson(WEBKIT_WEB_VIEW(web.gobj()),
                                              "document.hasFocus() && document.activeElement.localName") ==
                       "\"textarea\"";
            },
            test::patience))
            << "the page's field never had the keys";
        typeText(text);
        ASSERT_TRUE(runMainLoopUntil([&] { return tab.title() == title; }, test::patience))
            << "the field did not take the keys; the title reads " << tab.title();
    }

    // Ctrl+L, the address and Return, as typed into the command bar.
    void typeAddress(const Url& url) {
        key(XK_l, {XK_Control_L});
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                auto* body = view().notch().body();
                return view().state().commandOpen.get() && body && focusIn(body->commandBar().field());
            },
            test::patience))
            << "Ctrl+L did not give the command bar's field the keys";
        // Typing replaces the address once the field has selected all of it.
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                auto& field = view().notch().body()->commandBar().field();
                int start = 0, end = 0;
                return field.get_selection_bounds(start, end) && start == 0 &&
                       end == static_cast<int>(field.get_text().length());
            },
            test::patience));
        typeText(url.absoluteString());
        key(XK_Return);
    }

    // The button of the engine's question over the page that reads `text`,
    // once it is drawn; none while no question is up.
    static Gtk::Button* buttonReading(Gtk::Widget& root, const std::string& text) {
        if (auto* button = dynamic_cast<Gtk::Button*>(&root)) {
            std::string label = button->get_label();
            std::erase(label, '_');
            if (label == text && button->is_drawable())
                return button;
        }
        for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
            if (auto* found = buttonReading(*child, text))
                return found;
        return nullptr;
    }

    // Waits for the page's question, clicks the button reading `text` and
    // waits until the question has gone.
    void answer(const std::string& text) {
        Gtk::Widget& web = store().active()->webView().widget();
        Gtk::Button* button = nullptr;
        ASSERT_TRUE(runMainLoopUntil([&] { return (button = buttonReading(web, text)) != nullptr; }, test::patience))
            << "the page did not ask before it was left";
        ASSERT_TRUE(test::waitForFrames(*button));
        ASSERT_TRUE(test::realClick(*button, false));
        EXPECT_TRUE(runMainLoopUntil([&] { return !buttonReading(web, "Stay on Page"); }, test::patience))
            << "the question stayed after " << text;
    }

    // What the window shows of the active tab, in one line: its address as
    // the tab has it and as the notch shows it, whether the notch and the tab
    // row show loading, and the third navigation button.
    std::string shown() {
        auto tab = store().active();
        auto* body = view().notch().body();
        if (!tab || !body)
            return "no tab";
        const auto& url = tab->url.get();
        auto* row = view().column().row(tab->id());
        const bool dots = body->pill().loadingDots() != nullptr;
        const bool ring = row && row->ring().get_visible();
        const bool stop = bar().navButtons().reloadButton().symbol() == "xmark";
        return (url ? url->percentEncodedPath() : std::string("none")) + ", notch \"" + body->pill().addressText() +
               "\"" + (tab->isLoading.get() ? ", loading" : "") + (dots ? ", dots" : "") + (ring ? ", ring" : "") +
               (stop ? ", stop" : ", reload");
    }

    bool waitForShown(const std::string& expected) {
        return runMainLoopUntil([&] { return shown() == expected; }, test::patience);
    }

    std::unique_ptr<test::Rendering> reloadButtonDrawn() {
        auto& button = bar().navButtons().reloadButton();
        if (!test::waitForPaint(button))
            return nullptr;
        return test::renderShown(button);
    }

    static int differingPixels(const test::Rendering& a, const test::Rendering& b) {
        if (a.width() != b.width() || a.height() != b.height())
            return a.width() * a.height() + 1;
        int differing = 0;
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x) {
                const auto p = a.at(x, y);
                const auto q = b.at(x, y);
                differing += p.red != q.red || p.green != q.green || p.blue != q.blue || p.alpha != q.alpha;
            }
        }
        return differing;
    }
};

// Staying keeps the page, and the window shows it again as it was: its own
// address in the tab and the notch, nothing loading, Reload. Leaving then
// goes to the address typed next.
TEST_P(LeavePageTest, StayingShowsThePageAgainAndLeavingGoesToTheTypedAddress) {
    openWindow();
    loadFormPage();
    BrowserTab& tab = *store().active();
    typeIntoPage("draft", "Page form draft");
    const std::string page = "/form, notch \"127.0.0.1/form\", reload";
    ASSERT_TRUE(waitForShown(page)) << shown();
    const auto idleButton = reloadButtonDrawn();
    ASSERT_TRUE(idleButton);

    const Url other = this->page("other");
    typeAddress(other);
    // The tab asks for the typed address until the page has been asked.
    ASSERT_TRUE(waitForShown("/other, notch \"127.0.0.1/other\", loading, dots, ring, stop")) << shown();
    const auto stopButton = reloadButtonDrawn();
    ASSERT_TRUE(stopButton);
    EXPECT_GT(differingPixels(*idleButton, *stopButton), 0) << "Stop looks like Reload";

    answer("Stay on Page");
    EXPECT_TRUE(waitForShown(page)) << shown();
    EXPECT_EQ(tab.title(), "Page form draft");
    EXPECT_EQ(test::evaluatePageJson(WEBKIT_WEB_VIEW(tab.webView().widget().gobj()),
                                     "document.querySelector('textarea').value"),
              "\"draft\"");
    ASSERT_TRUE(server_.roundTrip());
    EXPECT_EQ(server_.hits("/other"), 0) << "staying asked for the typed address";
    const auto stayedButton = reloadButtonDrawn();
    ASSERT_TRUE(stayedButton);
    EXPECT_EQ(differingPixels(*idleButton, *stayedButton), 0) << "the button does not show Reload again";

    // The button that shows Reload reloads.
    const int loads = server_.hits("/form");
    test::click(bar().navButtons().reloadButton());
    answer("Stay on Page");
    EXPECT_TRUE(waitForShown(page)) << shown();
    ASSERT_TRUE(server_.roundTrip());
    EXPECT_EQ(server_.hits("/form"), loads) << "staying reloaded the page";

    typeIntoPage("s", "Page form drafts");
    typeAddress(other);
    answer("Leave Page");
    EXPECT_TRUE(finished(tab, other)) << shown();
    EXPECT_TRUE(waitForShown("/other, notch \"127.0.0.1/other\", reload")) << shown();
}

INSTANTIATE_TEST_SUITE_P(Desks, LeavePageTest, testing::Values(test::Desk::bare, test::Desk::openbox), test::deskName);

}  // namespace
}  // namespace orvo
