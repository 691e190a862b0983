/*
 * Opens a browser window on a served page, brings up the library with real keys and counts the
 * dark pixels in a rendering of it, so text drawn in a pale colour fails. One test body runs for
 * each entry of the key table. The order matters: the page has loaded, its visit is recorded and
 * frames have been drawn before the keys are sent, and no new-tab page may be in the window by
 * then. The helpers find widgets by type or text and measure ink inside one label's bounds.
 */
#include <X11/keysym.h>

#include <algorithm>
#include <string>

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app/BrowserWindowController.h"
#include "app/WindowTestSupport.h"
#include "core/RealInput.h"
#include "library/LibrarySections.h"
#include "library/LibraryView.h"
#include "platform/MainLoop.h"
#include "support/Frames.h"
#include "support/Limits.h"
#include "support/TestServer.h"
#include "support/WidgetRender.h"
#include "window/BrowserNewTabPage.h"
#include "window/BrowserPageCard.h"
#include "window/BrowserView.h"

using namespace orvo;

namespace {

// How the library is first opened in a window that started on a link.
struct LibraryKey {
    // Ends up in the name of the test, so it must differ between entries and hold only characters
    // GoogleTest accepts there.
    const char* name;
    unsigned int key;
    // True sends the key with Control and Alt held; false takes the overload of realKey with a
    // flag in place of the list of modifiers.
    bool alt;
    LibrarySection section;
    const char* title;
};

const LibraryKey libraryKeys[] = {
    {"History", XK_h, false, LibrarySection::history, "History"},
    {"Bookmarks", XK_b, true, LibrarySection::bookmarks, "Bookmarks"},
};

// Depth first, with the root itself tried before its children. Null means no widget of the type is
// in the tree, which is the result the test wants for the new-tab page.
template <class T>
T* findIn(Gtk::Widget& root) {
    if (auto* found = dynamic_cast<T*>(&root))
        return found;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = findIn<T>(*child))
            return found;
    return nullptr;
}

// The whole text has to match, so "Page a" does not find a label reading "Page a - more". The
// first match in depth-first order wins, mapped or not; the caller checks that itself.
Gtk::Label* labelShowing(Gtk::Widget& root, const std::string& text) {
    if (auto* label = dynamic_cast<Gtk::Label*>(&root); label && label->get_text().raw() == text)
        return label;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = labelShowing(*child, text))
            return found;
    return nullptr;
}

// The pixels inside `part`'s bounds, in a rendering of `whole`, that are
// drawn in a dark ink: opaque and no channel above the middle grey.
int inkPixels(Gtk::Widget& whole, const test::Rendering& rendering, Gtk::Widget& part) {
    graphene_rect_t bounds;
    // Bounds can't be computed when the two widgets share no ancestor. Zero ink then fails the
    // caller's expectation instead of passing unnoticed.
    if (!gtk_widget_compute_bounds(part.gobj(), whole.gobj(), &bounds))
        return 0;
    // The part is clipped to the rendering so that no pixel outside it is read: a part from x = -3
    // with width 10 is counted from 0 up to, but not including, 7. One widget unit is taken as one
    // pixel.
    const int left = std::max(0, static_cast<int>(bounds.origin.x));
    const int top = std::max(0, static_cast<int>(bounds.origin.y));
    const int right = std::min(rendering.width(), static_cast<int>(bounds.origin.x + bounds.size.width));
    const int bottom = std::min(rendering.height(), static_cast<int>(bounds.origin.y + bounds.size.height));
    int ink = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            const auto p = rendering.at(x, y);
            // Black at alpha 255 counts. Pure red at 200 does not, since its largest channel is
            // above 127, and neither does a transparent pixel, whose channels may all be zero.
            if (p.alpha > 200 && std::max({p.red, p.green, p.blue}) < 128)
                ++ink;
        }
    return ink;
}

// A window opened by the controller on a link, as when Orvo starts with a
// link handed over or a restored session: its new-tab page never shows, so
// the library is the first view of its kind the run draws.
class FirstViewLookTest : public testing::TestWithParam<LibraryKey> {
  protected:
    void SetUp() override {
        app_ =
            Gtk::Application::create("eu.drelk.Orvo.FirstViewLookTests", Gio::Application::Flags::NON_UNIQUE);
        ASSERT_TRUE(app_->register_application());
        controller_ = std::make_unique<BrowserWindowController>(*app_);
        server_.serve("/a", 200, "text/html", "<title>Page a</title>a");
    }

    void TearDown() override {
        // The controller was built on a reference to the application, so it goes first.
        controller_.reset();
        test::endApplication(app_);
    }

    test::TestServer server_;
    Glib::RefPtr<Gtk::Application> app_;
    std::unique_ptr<BrowserWindowController> controller_;
};

TEST_P(FirstViewLookTest, TheLibraryOpenedFirstDrawsItsTextInInk) {
    const LibraryKey& opening = GetParam();
    controller_->newWindow(false, std::nullopt, {*Url::parse(server_.url("/a"))});
    ASSERT_EQ(controller_->windows().size(), 1u);
    Gtk::Window& window = *controller_->windows()[0].window;
    BrowserStore& store = *controller_->windows()[0].store;
    auto* view = dynamic_cast<BrowserView*>(window.get_child());
    ASSERT_NE(view, nullptr);
    auto tab = store.active();
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return view->get_width() > 0 && !tab->isLoading.get() && tab->title() == "Page a"; },
        test::patience));
    // The history case looks for this page's row further down, so a visit has to be recorded
    // before the library opens.
    ASSERT_TRUE(runMainLoopUntil([&] { return !store.visits.get().empty(); }, test::patience));
    ASSERT_TRUE(test::waitForFrames(*view));
    ASSERT_EQ(findIn<BrowserNewTabPage>(window), nullptr) << "the window started on its link";

    const bool typed = opening.alt ? test::realKey(*view, opening.key, {XK_Control_L, XK_Alt_L})
                                   : test::realKey(*view, opening.key, true);
    ASSERT_TRUE(typed) << "needs an X display with XTest";
    LibraryView* library = nullptr;
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            // Asked again on every pass, since the card may give null until the key has been
            // handled. The width is part of the condition because a library without a size has
            // nothing to render.
            library = view->card().library();
            return library && library->section() == opening.section && library->get_mapped() &&
                   library->get_width() > 0;
        },
        test::patience));
    ASSERT_EQ(library->titleLabel().get_text().raw(), opening.title);

    // The history lists the page; its row's title is ink on the white list.
    Gtk::Label* rowTitle = nullptr;
    if (opening.section == LibrarySection::history) {
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                rowTitle = labelShowing(*library, "Page a");
                return rowTitle && rowTitle->get_mapped() && rowTitle->get_width() > 0;
            },
            test::patience));
    }
    ASSERT_TRUE(test::waitForPaint(*library));
    const auto shown = test::renderShown(*library);
    ASSERT_NE(shown, nullptr);

    // A blank library shows none: its text takes GTK's initial colour, white.
    EXPECT_GT(inkPixels(*library, *shown, library->titleLabel()), 40) << "the heading is drawn in ink";
    // Still null in the bookmarks case, where no row is looked for and the heading alone is
    // checked.
    if (rowTitle) {
        EXPECT_GT(inkPixels(*library, *shown, *rowTitle), 20) << "the row's title is drawn in ink";
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, FirstViewLookTest, testing::ValuesIn(libraryKeys), [](const auto& info) {
    return std::string(info.param.name);
});

}  // namespace
