// Menus on a display that no compositing manager blends (the test's own bare
// X server, like openbox or i3 alone): the popover's surface must be all its
// own pixels, with none of them left clear to show black. The screen is read
// back from the X server, which is what the user sees.

#include <adwaita.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/RealInput.h"
#include "kit/ContextPopover.h"
#include "kit/DeskStyle.h"
#include "kit/PopoverSurface.h"
#include "platform/Compositing.h"
#include "window/BrowserTabColumn.h"
#include "window/BrowserTabRow.h"
#include "window/BrowserWindowFixture.h"
#include "window/TabContextMenu.h"

// Last: Xlib's macros (None, Bool, ...) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/x11/gdkx.h>

using namespace orvo;
using namespace orvo::test;

namespace {

// A box of the screen, in the root window's pixels.
struct Box {
    int x = 0, y = 0, width = 0, height = 0;
};

// Where a popover's surface lies on the screen, read from its X window.
std::optional<Box> surfaceOf(Gtk::Popover& popover) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(popover.gobj()));
    if (!surface || !GDK_IS_X11_SURFACE(surface))
        return std::nullopt;
    Display* x = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    const Window window = gdk_x11_surface_get_xid(surface);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(x, window, &attributes))
        return std::nullopt;
    Box box{0, 0, attributes.width, attributes.height};
    Window child = 0;
    XTranslateCoordinates(x, window, DefaultRootWindow(x), 0, 0, &box.x, &box.y, &child);
    return box;
}

// The screen's pixels in a box, as 0xRRGGBB.
struct Shot {
    Box box;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y * box.width + x)]; }
};

Shot shoot(const Box& box) {
    Display* x = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    Shot shot{box, {}};
    XImage* image = XGetImage(x, DefaultRootWindow(x), box.x, box.y, static_cast<unsigned>(box.width),
                              static_cast<unsigned>(box.height), AllPlanes, ZPixmap);
    if (!image)
        return shot;
    shot.pixels.reserve(static_cast<size_t>(box.width * box.height));
    for (int y = 0; y < box.height; ++y)
        for (int px = 0; px < box.width; ++px)
            shot.pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, px, y) & 0xFFFFFF));
    XDestroyImage(image);
    return shot;
}

// Pure black pixels of a shot: those within `band` pixels of its edge, and
// all of them.
struct Black {
    int inBand = 0, bandPixels = 0, all = 0;
};

Black black(const Shot& shot, int band) {
    Black count;
    for (int y = 0; y < shot.box.height; ++y)
        for (int x = 0; x < shot.box.width; ++x) {
            const bool inBand =
                x < band || y < band || x >= shot.box.width - band || y >= shot.box.height - band;
            const bool isBlack = shot.at(x, y) == 0;
            count.bandPixels += inBand;
            count.inBand += inBand && isBlack;
            count.all += isBlack;
        }
    return count;
}

// How far the popover's box (its contents node, which draws the ground,
// the border and the shadow) lies inside the popover, whose size is its
// surface's: the margin GTK leaves for the shadow.
double shadowMargin(Gtk::Popover& popover) {
    Gtk::Widget* box = popover.get_first_child();
    graphene_rect_t bounds;
    if (!box || !gtk_widget_compute_bounds(box->gobj(), GTK_WIDGET(popover.gobj()), &bounds))
        return -1;
    return std::min(bounds.origin.x, bounds.origin.y);
}

// Some client other than the test's GTK owning the compositing manager's
// selection of the display's screen, as a compositing manager does while it
// runs, from a connection of its own. It lets go by closing its connection,
// as a compositing manager that quits does.
class CompositingManager {
  public:
    CompositingManager() {
        connection_ = XOpenDisplay(gdk_display_get_name(gdk_display_get_default()));
        if (!connection_)
            return;
        owner_ = XCreateSimpleWindow(connection_, DefaultRootWindow(connection_), 0, 0, 1, 1, 0, 0, 0);
        const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(connection_));
        XSetSelectionOwner(connection_, XInternAtom(connection_, name.c_str(), False), owner_, CurrentTime);
        XSync(connection_, False);
    }
    ~CompositingManager() { quit(); }
    CompositingManager(const CompositingManager&) = delete;
    CompositingManager& operator=(const CompositingManager&) = delete;

    bool running() const { return connection_ != nullptr; }
    void quit() {
        if (connection_)
            XCloseDisplay(connection_);
        connection_ = nullptr;
    }

  private:
    Display* connection_ = nullptr;
    Window owner_ = 0;
};

class PopoverEdgeTest : public BrowserWindowTest {
  protected:
    // The app's look: libadwaita's popovers carry a wide, soft shadow.
    static void SetUpTestSuite() { adw_init(); }

    // The menu closes before its window goes, as a user would close it: a
    // window destroyed under an open menu leaves the display's pointer in
    // GTK's hands, and the next window of the process gets no click.
    void TearDown() override {
        if (opened_ && opened_->get_mapped()) {
            opened_->popdown();
            runMainLoopUntil([&] { return !opened_->get_mapped(); }, test::patience);
        }
        opened_ = nullptr;
    }

    bool composited() { return Compositing::of(gdk_display_get_default()).composited(); }

    // Opens a menu by real input and waits until it has been drawn.
    Gtk::Popover* open(const std::function<Gtk::Popover*()>& openByHand) {
        Gtk::Popover* popover = openByHand();
        if (!popover)
            return nullptr;
        opened_ = popover;
        if (!runMainLoopUntil([&] { return popover->get_mapped(); }, test::patience)) {
            ADD_FAILURE() << "the menu never showed";
            return nullptr;
        }
        return waitForFrames(*popover, 2) ? popover : nullptr;
    }

  public:
    // The menus, each opened as a user would.
    Gtk::Popover* openMoreMenu() {
        auto& button = bar().moreMenu();
        if (!realClick(button, false)) {
            ADD_FAILURE() << "no click: needs an X display with XTest";
            return nullptr;
        }
        return button.get_popover();
    }

    Gtk::Popover* openTabMenu() {
        BrowserTabRow* row = view().column().row(store().active()->id());
        ContextPopover* menu = row ? ContextPopover::find(*row, TabContextMenu::actionPrefix) : nullptr;
        if (!menu) {
            ADD_FAILURE() << "the tab has no row with a menu";
            return nullptr;
        }
        if (!realClicks(*row, 3, 1)) {
            ADD_FAILURE() << "no click: needs an X display with XTest";
            return nullptr;
        }
        if (!runMainLoopUntil([&] { return menu->isOpen(); }, test::patience)) {
            ADD_FAILURE() << "the secondary click opened no menu";
            return nullptr;
        }
        return &menu->popover();
    }

  protected:
    // The menu last opened while it may be open.
    Gtk::Popover* opened_ = nullptr;
};

struct MenuCase {
    const char* name;
    Gtk::Popover* (PopoverEdgeTest::*open)();
};

class MenuEdge : public PopoverEdgeTest, public testing::WithParamInterface<MenuCase> {};

TEST_P(MenuEdge, OnADisplayNothingCompositesTheMenuShowsNoBlackBand) {
    ASSERT_FALSE(composited()) << "the test's own X server runs no compositing manager";
    InputHold hold;
    openWindow();
    load("a");
    ASSERT_TRUE(waitForFrames(*window_, 2));
    Gtk::Popover* popover = open([this] { return (this->*GetParam().open)(); });
    ASSERT_TRUE(popover);

    const auto box = surfaceOf(*popover);
    ASSERT_TRUE(box);
    const Shot shot = shoot(*box);
    ASSERT_EQ(shot.pixels.size(), static_cast<size_t>(box->width * box->height));
    // The outermost pixels all round are the menu's own edge: where the
    // shadow's margin was, the screen showed pure black.
    const Black seen = black(shot, 4);
    EXPECT_EQ(seen.inBand, 0) << "of " << seen.bandPixels << " edge pixels; " << seen.all << " of "
                              << shot.pixels.size() << " pixels of the " << box->width << "x" << box->height
                              << " surface are black";
    EXPECT_EQ(shadowMargin(*popover), 0);
    // The edge is the kit's line colour, not the window showing through.
    EXPECT_EQ(shot.at(shot.box.width / 2, 0), 0xE6E8EBu);
    EXPECT_EQ(shot.at(0, shot.box.height / 2), 0xE6E8EBu);
}

INSTANTIATE_TEST_SUITE_P(Menus,
                         MenuEdge,
                         testing::Values(MenuCase{"More", &PopoverEdgeTest::openMoreMenu},
                                         MenuCase{"Tab", &PopoverEdgeTest::openTabMenu}),
                         [](const testing::TestParamInfo<MenuCase>& info) { return info.param.name; });

// GDK reads whether the display is composited from the owner of the
// `_NET_WM_CM_S<screen>` selection; a compositing manager that starts while
// the menu is open gives it its shadow back, and one that quits takes it
// away again.
TEST_F(PopoverEdgeTest, TheShadowFollowsACompositingManagerComingAndGoing) {
    ASSERT_FALSE(composited());
    InputHold hold;
    openWindow();
    load("a");
    ASSERT_TRUE(waitForFrames(*window_, 2));
    Gtk::Popover* popover = open([this] { return openMoreMenu(); });
    ASSERT_TRUE(popover);
    ASSERT_EQ(shadowMargin(*popover), 0);

    int changes = 0;
    auto counting = Compositing::of(gdk_display_get_default()).signalChanged().connect([&] { ++changes; });
    auto manager = std::make_unique<CompositingManager>();
    ASSERT_TRUE(manager->running());
    ASSERT_TRUE(runMainLoopUntil([&] { return composited(); }, test::patience))
        << "the new owner of the selection went unnoticed";
    EXPECT_EQ(changes, 1);
    ASSERT_TRUE(runMainLoopUntil([&] { return shadowMargin(*popover) > 0; }, test::patience))
        << "the open menu kept its solid edge";
    ASSERT_TRUE(waitForFrames(*popover, 2));
    const auto shadowed = surfaceOf(*popover);
    ASSERT_TRUE(shadowed);
    // The shadow is back: the surface is larger than the menu's box by its
    // margin on every side.
    graphene_rect_t box;
    ASSERT_TRUE(
        gtk_widget_compute_bounds(popover->get_first_child()->gobj(), GTK_WIDGET(popover->gobj()), &box));
    EXPECT_GE(shadowed->width, box.size.width + 2 * shadowMargin(*popover));
    EXPECT_GE(shadowed->height, box.size.height + 2 * shadowMargin(*popover));

    manager->quit();
    ASSERT_TRUE(runMainLoopUntil([&] { return !composited(); }, test::patience))
        << "the selection's owner leaving went unnoticed";
    EXPECT_EQ(changes, 2);
    ASSERT_TRUE(runMainLoopUntil([&] { return shadowMargin(*popover) == 0; }, test::patience));
    ASSERT_TRUE(waitForFrames(*popover, 2));
    const auto solid = surfaceOf(*popover);
    ASSERT_TRUE(solid);
    EXPECT_EQ(black(shoot(*solid), 4).inBand, 0);
    counting.disconnect();
}

// GTK's own popovers follow too: a menu button's menu, which points at its
// button with an arrow. No rule can take an arrow away, and the strip beside
// it would show black, so it shows none while nothing composites and has it
// back at its next showing once something does.
TEST_F(PopoverEdgeTest, AMenuButtonsMenuShowsItsArrowOnlyOnACompositedDisplay) {
    ASSERT_FALSE(composited());
    InputHold hold;
    // As the app's windows do: each showing makes the popover's surface anew.
    PopoverSurface::releaseOnClose();
    DeskStyle::install(Gdk::Display::get_default());
    Gtk::Window window;
    window.set_default_size(400, 300);
    Gtk::MenuButton button;
    button.set_label("Menu");
    button.set_halign(Gtk::Align::CENTER);
    button.set_valign(Gtk::Align::START);
    auto model = Gio::Menu::create();
    model->append("First", "none.first");
    model->append("Second", "none.second");
    button.set_menu_model(model);
    window.set_child(button);
    window.present();
    ASSERT_TRUE(waitForFrames(window, 2));
    Gtk::Popover* popover = button.get_popover();
    ASSERT_TRUE(popover);
    ASSERT_TRUE(popover->get_has_arrow()) << "GTK's menu buttons point with an arrow";
    auto showing = [&] {
        return open([&]() -> Gtk::Popover* { return realClick(button, false) ? popover : nullptr; });
    };
    auto close = [&] {
        popover->popdown();
        opened_ = nullptr;
        return runMainLoopUntil([&] { return !popover->get_realized(); }, test::patience);
    };

    ASSERT_TRUE(showing());
    EXPECT_FALSE(popover->get_has_arrow());
    const auto bare = surfaceOf(*popover);
    ASSERT_TRUE(bare);
    const Black seen = black(shoot(*bare), 4);
    EXPECT_EQ(seen.all, 0) << "of the " << bare->width << "x" << bare->height << " surface";
    ASSERT_TRUE(close());

    CompositingManager manager;
    ASSERT_TRUE(manager.running());
    ASSERT_TRUE(runMainLoopUntil([&] { return composited(); }, test::patience));
    ASSERT_TRUE(showing());
    EXPECT_TRUE(popover->get_has_arrow());
    EXPECT_GT(shadowMargin(*popover), 0);
    ASSERT_TRUE(close());
}

}  // namespace
