// A page's own dialogs (alert(), the login a site asks for), drawn by WebKit
// over the page, through the changes of the window around the page: they
// stay in the middle of the page, hold the keys, and answer them. Run on the
// bare display and under openbox, which resizes and gives out the keyboard
// itself.

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include <gtkmm.h>

#include "../core/RealInput.h"
#include "../core/WindowManager.h"
#include "BrowserWindowFixture.h"
#include "assistant/Tavvi.h"
#include "core/BrowserTab.h"
#include "core/OrvoWebView.h"
#include "platform/LocalModel.h"
#include "platform/MainLoop.h"
#include "support/Frames.h"
#include "support/Limits.h"
#include "support/ModelServer.h"
#include "support/WidgetRender.h"
#include "window/AssistantPlace.h"
#include "window/BrowserPageCard.h"
#include "window/BrowserTabColumn.h"

namespace orvo {
namespace {

using namespace std::chrono_literals;

// The dialog WebKit shows over a page: a child of the web view, over all of
// it, dimming it, with its box of text and buttons inside.
GtkWidget* dialogOver(Gtk::Widget& web) {
    const GType type = g_type_from_name("WebKitWebViewDialog");
    if (!type)
        return nullptr;
    for (GtkWidget* child = gtk_widget_get_first_child(web.gobj()); child;
         child = gtk_widget_get_next_sibling(child))
        if (g_type_is_a(G_OBJECT_TYPE(child), type) && gtk_widget_get_visible(child))
            return child;
    return nullptr;
}

GtkWidget* boxOf(GtkWidget* dialog) {
    return dialog ? gtk_widget_get_first_child(dialog) : nullptr;
}

bool isLogin(GtkWidget* dialog) {
    const GType type = g_type_from_name("WebKitAuthenticationDialog");
    return dialog && type && g_type_is_a(G_OBJECT_TYPE(dialog), type);
}

// Where the dialog's box lies in the page, as laid out.
std::optional<graphene_rect_t> boxInPage(Gtk::Widget& web) {
    GtkWidget* box = boxOf(dialogOver(web));
    graphene_rect_t bounds;
    if (!box || !gtk_widget_get_mapped(box) || !gtk_widget_compute_bounds(box, web.gobj(), &bounds))
        return std::nullopt;
    return bounds;
}

// How far the middle of the box lies from the middle of the page, along
// the farther of the two axes.
double offCentre(const graphene_rect_t& box, double width, double height) {
    const double dx = box.origin.x + box.size.width / 2 - width / 2;
    const double dy = box.origin.y + box.size.height / 2 - height / 2;
    return std::max(std::abs(dx), std::abs(dy));
}

std::string describe(const graphene_rect_t& r) {
    std::ostringstream text;
    text << r.size.width << "x" << r.size.height << " at " << r.origin.x << "," << r.origin.y;
    return text.str();
}

// The page's ground, which the dialog dims to half.
constexpr const char* ground = "#2050c0";

class PageDialogFixture : public test::BrowserWindowTest {
  public:
    // The changes below act through these.
    using BrowserWindowTest::store;
    using BrowserWindowTest::view;
    using BrowserWindowTest::window_;

    ~PageDialogFixture() override {
        // The panel observes the engine: the window goes first.
        if (window_)
            window_->destroy();
        window_.reset();
    }

    void openAssistedWindow() {
        BrowserView& shown = openWindow(false, 1280, 820);
        client_ = std::make_unique<LocalModel>(model_.config());
        tavvi_ = std::make_unique<Tavvi>(*client_);
        EXPECT_TRUE(test::probed(*client_));
        shown.setAssistant(*tavvi_);
    }

    // A page of one colour that shows an alert once it has drawn, and after
    // the alert has been answered takes the title "Answered".
    Url alertPage() {
        const std::string body = std::string("<!doctype html><title>Page alert</title>") +
                                 "<style>html, body { margin: 0; height: 100%; background: " + ground +
                                 "; }</style><script>onload = () => requestAnimationFrame(() => "
                                 "requestAnimationFrame(() => setTimeout(() => { alert('Stay with me'); "
                                 "document.title = 'Answered'; })));</script>";
        server_.serve("/alert", 200, "text/html", body);
        return *Url::parse(server_.url("/alert"));
    }

    // A page that asks for a login, and shows those it does not know a
    // page of its own.
    Url loginPage() {
        server_.serve("/login", 401, "text/html",
                      std::string("<!doctype html><title>Page refused</title><style>html, body { margin: 0; "
                                  "height: 100%; background: ") +
                          ground + "; }</style><p>Refused",
                      {{"WWW-Authenticate", "Basic realm=\"Orvo tests\""}});
        return *Url::parse(server_.url("/login"));
    }

    // A page that asks confirm() once it has drawn, and takes the title of
    // the answer.
    Url confirmPage() {
        const std::string body = std::string("<!doctype html><title>Page asking</title>") +
                                 "<style>html, body { margin: 0; height: 100%; background: " + ground +
                                 "; }</style><script>onload = () => requestAnimationFrame(() => "
                                 "requestAnimationFrame(() => setTimeout(() => { document.title = "
                                 "confirm('Go on?') ? 'Page confirmed' : 'Page declined'; })));</script>";
        server_.serve("/confirm", 200, "text/html", body);
        return *Url::parse(server_.url("/confirm"));
    }

    bool focusWithin(GtkWidget* widget) {
        Gtk::Widget* focus = window_->get_focus();
        return widget && focus && (focus->gobj() == widget || gtk_widget_is_ancestor(focus->gobj(), widget));
    }

    void key(unsigned int keysym, std::initializer_list<unsigned int> modifiers = {}) {
        ASSERT_TRUE(test::realKey(view(), keysym, modifiers)) << "no test input extension on this display";
    }

    // Runs frames until the page's size has stayed the same for a few of
    // them: whatever moves around it (a spring, the window manager's
    // resize) has come to rest.
    bool pageAtRest(Gtk::Widget& web) {
        int width = -1, height = -1;
        return runMainLoopUntil(
            [&] {
                if (!test::waitForFrames(web, 3))
                    return false;
                const bool same = web.get_width() == width && web.get_height() == height;
                width = web.get_width();
                height = web.get_height();
                return same;
            },
            test::patience);
    }

    // The dialog over the page is laid out in the middle of the page and
    // shows there: the light pixels of the page, its box over the dimmed
    // page, lie in the middle, as large as the box.
    void expectInTheMiddle(Gtk::Widget& web, const std::string& after) {
        SCOPED_TRACE("after " + after);
        const auto box = boxInPage(web);
        ASSERT_TRUE(box) << "no dialog over the page";
        const double width = web.get_width(), height = web.get_height();
        EXPECT_LE(offCentre(*box, width, height), 1.0)
            << "the dialog's box lies at " << describe(*box) << " in a page of " << width << "x" << height;
        ASSERT_TRUE(test::waitForPaint(web));
        auto shown = test::renderShown(web);
        ASSERT_TRUE(shown);
        int left = shown->width(), top = shown->height(), right = -1, bottom = -1;
        for (int y = 0; y < shown->height(); ++y)
            for (int x = 0; x < shown->width(); ++x) {
                const test::Pixel p = shown->at(x, y);
                if (p.red > 200 && p.green > 200 && p.blue > 200) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        ASSERT_GE(right, 0) << "nothing of the dialog shows over the page";
        const double shownWidth = right - left + 1, shownHeight = bottom - top + 1;
        const double middleX = left + shownWidth / 2, middleY = top + shownHeight / 2;
        EXPECT_LE(std::max(std::abs(middleX - width / 2), std::abs(middleY - height / 2)), 3.0)
            << "the dialog shows " << shownWidth << "x" << shownHeight << " at " << left << "," << top
            << " in a page of " << width << "x" << height;
        EXPECT_NEAR(shownWidth, box->size.width, 6.0);
        EXPECT_NEAR(shownHeight, box->size.height, 6.0);
        // The page around it is dimmed.
        const test::Pixel corner = shown->at(2, 2);
        EXPECT_LT(std::max({corner.red, corner.green, corner.blue}), 128)
            << "the page is not dimmed: " << corner.red << "," << corner.green << "," << corner.blue;
    }

    test::ModelServer model_;
    std::unique_ptr<LocalModel> client_;
    std::unique_ptr<Tavvi> tavvi_;
};

class PageDialogTest : public test::OnDesk<PageDialogFixture> {};

// The farthest the dialog's box lay from the middle of its page in the
// frames the window painted while it looked, the page shown.
struct Watch {
    Gtk::Widget& web;
    double worst = 0;
    std::string worstAt;

    static void look(Watch* self) {
        Gtk::Widget& web = self->web;
        const auto box = boxInPage(web);
        if (!box || !web.get_mapped())
            return;
        const double off = offCentre(*box, web.get_width(), web.get_height());
        if (off <= self->worst)
            return;
        self->worst = off;
        self->worstAt = describe(*box) + " in a page of " + std::to_string(web.get_width()) + "x" +
                        std::to_string(web.get_height());
    }
};

// One change of the window around the page: made, and done once `done`
// holds. The keys stay in the dialog, or come back to it, unless the change
// opened a place that takes them for itself.
struct Change {
    const char* what;
    std::function<void(PageDialogTest&)> make;
    std::function<bool(PageDialogTest&)> done;
    bool keysInDialog = true;
};

TEST_P(PageDialogTest, AnAlertStaysInTheMiddleOfItsPageAndAnswersReturnThroughEveryChangeOfTheWindow) {
    openAssistedWindow();
    test::InputHold hold;
    load("b");
    auto other = store().active();
    auto tab = store().newTab(alertPage(), true);
    ASSERT_TRUE(tab);
    ASSERT_TRUE(runMainLoopUntil([&] { return tab->hasWebView() && boxInPage(tab->webView().widget()); },
                                 test::patience))
        << "the page showed no alert";
    Gtk::Widget& web = tab->webView().widget();
    ASSERT_TRUE(pageAtRest(web));
    expectInTheMiddle(web, "it showed");
    EXPECT_TRUE(runMainLoopUntil([&] { return focusWithin(dialogOver(web)); }, test::patience))
        << "the alert has not the keys";
    if (HasFailure())
        return;

    const auto viewSize = [](PageDialogTest& t, int width, int height) {
        return t.view().get_width() == width && t.view().get_height() == height;
    };
    const Change changes[] = {
        {"the window resized to 1100x700", [](PageDialogTest& t) { t.window_->set_default_size(1100, 700); },
         [&](PageDialogTest& t) { return viewSize(t, 1100, 700); }},
        {"the window resized back", [](PageDialogTest& t) { t.window_->set_default_size(1280, 820); },
         [&](PageDialogTest& t) { return viewSize(t, 1280, 820); }},
        {"the assistant panel opened by its key", [](PageDialogTest& t) { t.key(XK_j, {XK_Control_L}); },
         [](PageDialogTest& t) { return t.view().assistantPlace().progress() >= 0.999; }, false},
        {"the assistant panel closed by its key", [](PageDialogTest& t) { t.key(XK_j, {XK_Control_L}); },
         [](PageDialogTest& t) { return !t.view().assistantPlace().get_visible(); }},
        {"the tab column narrowed", [](PageDialogTest& t) { t.view().state().narrow.set(true); },
         [](PageDialogTest& t) { return t.view().column().get_width() == BrowserView::narrowColumnWidth; }},
        {"the tab column widened", [](PageDialogTest& t) { t.view().state().narrow.set(false); },
         [](PageDialogTest& t) { return t.view().column().get_width() == BrowserView::columnWidth; }},
        {"side by side started", [](PageDialogTest& t) { t.store().toggleSideBySide(); },
         [&](PageDialogTest& t) {
             return t.view().card().shows() == BrowserPageCard::Shows::split && web.get_mapped();
         }},
        {"side by side ended", [](PageDialogTest& t) { t.store().toggleSideBySide(); },
         [&](PageDialogTest& t) {
             return t.view().card().shows() == BrowserPageCard::Shows::single && web.get_mapped();
         }},
        {"the tab left and selected again",
         [&](PageDialogTest& t) {
             t.store().select(*other);
             ASSERT_TRUE(runMainLoopUntil([&] { return !web.get_mapped(); }, test::patience));
             ASSERT_TRUE(test::waitForFrames(t.view()));
             t.store().select(*tab);
         },
         [&](PageDialogTest&) { return web.get_mapped(); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        // The box in the middle on every frame the window paints during the
        // change, not only at its end.
        Watch watch{web};
        GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(view().gobj()));
        ASSERT_TRUE(clock);
        const gulong watching =
            g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(&Watch::look), &watch);
        change.make(*this);
        const bool done = runMainLoopUntil([&] { return change.done(*this); }, test::patience);
        const bool rested = done && pageAtRest(web);
        g_signal_handler_disconnect(clock, watching);
        ASSERT_TRUE(done) << "the change did not come about";
        ASSERT_TRUE(rested);
        EXPECT_LE(watch.worst, 1.0) << "on the way the box lay at " << watch.worstAt;
        expectInTheMiddle(web, change.what);
        if (change.keysInDialog) {
            EXPECT_TRUE(runMainLoopUntil([&] { return focusWithin(dialogOver(web)); }, test::patience))
                << "the alert has not the keys";
        }
        if (HasFailure())
            return;
    }

    // Return answers it, and the page's script goes on.
    key(XK_Return);
    EXPECT_TRUE(runMainLoopUntil([&] { return !dialogOver(web); }, test::patience))
        << "Return left the alert up";
    EXPECT_TRUE(runMainLoopUntil([&] { return tab->title() == "Answered"; }, test::patience))
        << "the page's script did not go on; its title is " << tab->title();
}

// Escape cancels a page's dialog where it can be cancelled: the login a
// site asks for, as its Cancel button does, so that the page shows what the
// site sends those it does not know, and a script's confirm(), which then
// answers no. The window's own Escape does not run as well: the find bar
// open over the page stays open.
TEST_P(PageDialogTest, EscapeCancelsTheLoginAndConfirmDialogsAndTheTabGoesOn) {
    openWindow(false, 1280, 820);
    test::InputHold hold;
    struct Case {
        const char* what;
        Url (PageDialogTest::*page)();
        bool login;
        const char* titleAfter;
        bool findOpen;
    };
    const Case cases[] = {
        {"the login over a page alone", &PageDialogTest::loginPage, true, "Page refused", false},
        {"the login with the find bar open", &PageDialogTest::loginPage, true, "Page refused", true},
        {"confirm() over a page alone", &PageDialogTest::confirmPage, false, "Page declined", false},
        {"confirm() with the find bar open", &PageDialogTest::confirmPage, false, "Page declined", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BrowserTab& tab = load("b");
        if (c.findOpen) {
            view().state().findOpen.update(true);
            ASSERT_TRUE(runMainLoopUntil([&] { return view().card().findBar() != nullptr; }, test::patience));
        }
        Gtk::Widget& web = tab.webView().widget();
        store().open((this->*c.page)().absoluteString(), false);
        ASSERT_TRUE(runMainLoopUntil([&] { return isLogin(dialogOver(web)) == c.login && boxInPage(web); },
                                     test::patience))
            << "the dialog did not show";
        ASSERT_TRUE(pageAtRest(web));
        expectInTheMiddle(web, "it showed");
        // Resized, it stays in the middle too.
        window_->set_default_size(1100, 700);
        ASSERT_TRUE(runMainLoopUntil([&] { return view().get_width() == 1100; }, test::patience));
        ASSERT_TRUE(pageAtRest(web));
        expectInTheMiddle(web, "a resize");
        ASSERT_TRUE(runMainLoopUntil([&] { return focusWithin(dialogOver(web)); }, test::patience))
            << "the dialog has not the keys";
        if (HasFailure())
            return;

        key(XK_Escape);
        EXPECT_TRUE(runMainLoopUntil([&] { return !dialogOver(web); }, test::patience))
            << "Escape left the dialog up";
        EXPECT_TRUE(runMainLoopUntil([&] { return tab.title() == c.titleAfter && !tab.isLoading.get(); },
                                     test::patience))
            << "the page did not go on as cancelled; its title is " << tab.title();
        EXPECT_EQ(view().state().findOpen.get(), c.findOpen) << "Escape also ran the window's own Escape";
        view().state().findOpen.update(false);
        window_->set_default_size(1280, 820);
        ASSERT_TRUE(runMainLoopUntil([&] { return view().get_width() == 1280; }, test::patience));
        if (HasFailure())
            return;
    }
    // The tab is free to go elsewhere.
    load("c");
}

INSTANTIATE_TEST_SUITE_P(Desks,
                         PageDialogTest,
                         testing::Values(test::Desk::bare, test::Desk::openbox),
                         test::deskName);

}  // namespace
}  // namespace orvo
