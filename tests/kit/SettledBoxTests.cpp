#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "kit/DotFaceView.h"
#include "kit/SettledBox.h"
#include "kit/TimelineClock.h"
#include "platform/MainLoop.h"
#include "support/Frames.h"
#include "support/Limits.h"
#include "support/WidgetRender.h"

// Xlib's names clash with glibmm's and GoogleTest's: it comes last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/x11/gdkx.h>

using namespace orvo;
using namespace std::chrono_literals;
using test::Stage;

namespace {

bool samePixels(const test::Rendering& a, const test::Rendering& b, std::string& where) {
    if (a.width() != b.width() || a.height() != b.height()) {
        where = "sizes differ";
        return false;
    }
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const auto p = a.at(x, y);
            const auto q = b.at(x, y);
            if (p.red != q.red || p.green != q.green || p.blue != q.blue || p.alpha != q.alpha) {
                where = "first difference at " + std::to_string(x) + "," + std::to_string(y);
                return false;
            }
        }
    return true;
}

// Redraws the box frame after frame until `done`, or gives up.
bool drawUntil(SettledBox& box, const std::function<bool()>& done, std::chrono::seconds limit = test::patience) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (!test::waitForPaint(box))
            continue;
        if (done())
            return true;
    }
    return false;
}

// A row of the things a settled box holds: text, a button with a symbol on a
// styled ground, a framed box with a shadow.
struct Row {
    SettledBox box{Gtk::Orientation::HORIZONTAL, 6};
    Gtk::Label text{"Resting text"};
    Gtk::Button button;
    Gtk::Frame frame;
    Gtk::Label framed{"In a frame"};
    Row() {
        button.set_icon_name("edit-find-symbolic");
        frame.set_child(framed);
        frame.set_margin(4);
        box.append(text);
        box.append(button);
        box.append(frame);
    }
    bool allPictured() const {
        for (const Gtk::Widget* child : std::initializer_list<const Gtk::Widget*>{&text, &button, &frame})
            if (box.drawnAs(*child) != SettledBox::Drawn::picture)
                return false;
        return true;
    }
};

TEST(SettledBox, ChildrenAtRestAreDrawnFromPicturesThatLookAsTheyDid) {
    Row row;
    Stage stage(row.box, 320, 48);
    ASSERT_TRUE(test::waitForPaint(row.box));
    // Drawn as they are at first, nodes and all.
    EXPECT_FALSE(row.allPictured());
    EXPECT_GE(test::textNodesDrawn(row.box), 2);
    const auto live = test::renderShown(row.box);
    ASSERT_TRUE(live);
    ASSERT_TRUE(drawUntil(row.box, [&] { return row.allPictured(); })) << "the children at rest were never pictured";
    // The renderer now walks pictures, not the children's text.
    EXPECT_EQ(test::textNodesDrawn(row.box), 0);
    const auto pictured = test::renderShown(row.box);
    ASSERT_TRUE(pictured);
    std::string where;
    EXPECT_TRUE(samePixels(*live, *pictured, where)) << where;
}

TEST(SettledBox, AChildThatChangesOrMovesIsDrawnAsItIsNowAndItsSiblingsKeepTheirPictures) {
    struct Case {
        const char* what;
        // Changes the row; returns the child that must be drawn afresh and
        // the one that must keep its picture.
        std::function<std::pair<Gtk::Widget*, Gtk::Widget*>(Row&)> change;
    };
    const Case cases[] = {
        {"new text",
         [](Row& r) {
             r.framed.set_text("Other words");
             return std::pair<Gtk::Widget*, Gtk::Widget*>{&r.frame, &r.text};
         }},
        // The frame doesn't redraw, it only moves: its picture would show it
        // where it was.
        {"moved by a sibling",
         [](Row& r) {
             r.button.set_margin_start(30);
             return std::pair<Gtk::Widget*, Gtk::Widget*>{&r.frame, &r.text};
         }},
    };
    for (const auto& c : cases) {
        Row row;
        Stage stage(row.box, 360, 48);
        ASSERT_TRUE(drawUntil(row.box, [&] { return row.allPictured(); })) << c.what;
        const auto before = test::renderShown(row.box);
        const auto [changed, kept] = c.change(row);
        ASSERT_TRUE(test::waitForPaint(row.box)) << c.what;
        EXPECT_EQ(row.box.drawnAs(*changed), SettledBox::Drawn::live) << c.what << ": drawn from a picture of before";
        EXPECT_EQ(row.box.drawnAs(*kept), SettledBox::Drawn::picture) << c.what << ": a sibling lost its picture";
        const auto now = test::renderShown(row.box);
        ASSERT_TRUE(before && now);
        std::string where;
        EXPECT_FALSE(samePixels(*before, *now, where)) << c.what << ": the change doesn't show";
        // Once still again, pictured as it looks now.
        ASSERT_TRUE(drawUntil(row.box, [&] { return row.allPictured(); })) << c.what;
        const auto settled = test::renderShown(row.box);
        ASSERT_TRUE(settled);
        EXPECT_TRUE(samePixels(*now, *settled, where)) << c.what << ": " << where;
    }
}

TEST(SettledBox, AWindowNobodySeesIsNeitherPicturedNorRedrawnUntilItIsShown) {
    if (!GDK_IS_X11_DISPLAY(gdk_display_get_default()))
        GTEST_SKIP() << "minimised the way an X11 window manager does it";
    Row row;
    Stage stage(row.box, 320, 48);
    ASSERT_TRUE(test::waitForPaint(row.box));
    ASSERT_EQ(row.box.drawnAs(row.text), SettledBox::Drawn::live);
    // Minimised by a window manager that keeps the window mapped and marks
    // it hidden: a redraw queued now would still make a frame.
    Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(stage.window().gobj()));
    const Window window = gdk_x11_surface_get_xid(surface);
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom hidden = XInternAtom(display, "_NET_WM_STATE_HIDDEN", False);
    XChangeProperty(display, window, state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&hidden), 1);
    XFlush(display);
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED) != 0; },
        test::patience))
        << "the window never became minimised";
    int frames = 0;
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(row.box.gobj()));
    const gulong handler =
        g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](int* n) { ++*n; }), &frames);
    // GTK may redraw the window once for its new state (its backdrop look);
    // after that nothing is drawn, well past the moment the children would
    // have been pictured.
    runMainLoopUntil([&] { return frames > 0; }, SettledBox::settle / 2);
    frames = 0;
    runMainLoopUntil([] { return false; }, SettledBox::settle * 3);
    EXPECT_EQ(frames, 0) << "a hidden window drew frames";
    EXPECT_EQ(row.box.drawnAs(row.text), SettledBox::Drawn::live);
    // Seen again, it is pictured.
    XChangeProperty(display, window, state, XA_ATOM, 32, PropModeReplace, nullptr, 0);
    XFlush(display);
    EXPECT_TRUE(drawUntil(row.box, [&] { return row.allPictured(); })) << "never pictured once shown again";
    g_signal_handler_disconnect(clock, handler);
}

// One plain colour over all of the widget, as the engine hands over a page:
// a single node however large.
class PlainArea : public Gtk::Widget {
  protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        const GdkRGBA colour{0.2f, 0.4f, 0.6f, 1.0f};
        const graphene_rect_t area = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(get_width()),
                                                        static_cast<float>(get_height()));
        gtk_snapshot_append_color(snapshot->gobj(), &colour, &area);
    }
};

// Picturing a child means drawing all of its pixels, and spares the renderer
// only the walk over its nodes: a large child of few nodes is left as it
// is, while the text beside it, settled at the same moment, is pictured.
TEST(SettledBox, ALargeChildOfFewNodesIsNeverPicturedBesideItsPicturedSiblings) {
    SettledBox box(Gtk::Orientation::HORIZONTAL, 6);
    Gtk::Label text("Beside a page");
    PlainArea page;
    page.set_size_request(600, 400);
    box.append(text);
    box.append(page);
    Stage stage(box, 760, 420);
    ASSERT_TRUE(drawUntil(box, [&] { return box.drawnAs(text) == SettledBox::Drawn::picture; }))
        << "the text was never pictured";
    // Every picture that was due has been made once the loop has nothing
    // left to do, and drawn on the frame after.
    ASSERT_TRUE(test::runPendingWork());
    ASSERT_TRUE(test::waitForPaint(box));
    EXPECT_EQ(box.drawnAs(page), SettledBox::Drawn::live);
    EXPECT_EQ(box.drawnAs(text), SettledBox::Drawn::picture);
}

// A face that notes each time it draws.
class CountingFace : public DotFaceView {
  public:
    CountingFace() : DotFaceView(Mood::idle, 2, 0.5) {}
    int drawn = 0;

  protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        ++drawn;
        DotFaceView::snapshot_vfunc(snapshot);
    }
};

TEST(SettledBox, AMovingFaceInsideIsDrawnOnEveryTickBesideItsPicturedSiblings) {
    const bool wasMoving = TimelineClock::shared().isMoving();
    TimelineClock::shared().setMoving(true);
    {
        SettledBox box(Gtk::Orientation::HORIZONTAL, 6);
        Gtk::Label text("Beside the face");
        CountingFace face;
        box.append(text);
        box.append(face);
        Stage stage(box, 200, 40);
        ASSERT_TRUE(runMainLoopUntil([&] { return face.isTicking(); }, test::patience))
            << "the face never ticked";
        ASSERT_TRUE(
            runMainLoopUntil([&] { return box.drawnAs(text) == SettledBox::Drawn::picture; }, test::patience))
            << "the text beside a moving face was never pictured";
        // Every face frame draws the face itself, never a picture of it.
        const int from = face.drawn;
        for (int frames = 0; frames < 10; ++frames) {
            const int seen = face.drawn;
            ASSERT_TRUE(runMainLoopUntil([&] { return face.drawn > seen; }, test::patience))
                << "the face stopped drawing";
            EXPECT_EQ(box.drawnAs(face), SettledBox::Drawn::live);
            EXPECT_EQ(box.drawnAs(text), SettledBox::Drawn::picture);
        }
        EXPECT_GE(face.drawn - from, 10);
    }
    TimelineClock::shared().setMoving(wasMoving);
}

}  // namespace
