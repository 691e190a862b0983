/*
 * Checks when dot faces and springs move, when they stand still and what they draw. Movement hangs
 * on two switches shared by the whole process, the timeline clock's own and the desktop's
 * animations setting; MovingFaces and Animations hold them for a scope. Faces start and stop
 * ticking as the main loop runs, so the tests poll with a time limit instead of looking once.
 * NotingFace and FramePhase note frame numbers, by which the clock's ticks are matched with the
 * faces' drawings. The stamped dots are compared with plain circles pixel by pixel, without a
 * window.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "core/Desk.h"
#include "kit/DotFaceModel.h"
#include "kit/DotFaceView.h"
#include "kit/Motion.h"
#include "kit/SlowSprings.h"
#include "kit/SpringValue.h"
#include "kit/TimelineClock.h"
#include "platform/MainLoop.h"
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

// Test programs keep faces still; these tests are about their movement.
class MovingFaces {
  public:
    // The old state is read before the body switches movement on, so a scope inside another puts
    // back what the outer one had set.
    MovingFaces() : was_(TimelineClock::shared().isMoving()) { TimelineClock::shared().setMoving(true); }
    ~MovingFaces() { TimelineClock::shared().setMoving(was_); }

  private:
    bool was_;
};

// The default settings object belongs to the whole process: a value set here also holds for later
// tests until it is set again.
void setAnimations(bool on) {
    Gtk::Settings::get_default()->property_gtk_enable_animations() = on;
}

// The desktop's animations setting for the scope, then on again.
class Animations {
  public:
    explicit Animations(bool on) { setAnimations(on); }
    ~Animations() { setAnimations(true); }
};

// Gives true as soon as the state matches and false once the time limit has passed. The main loop
// runs meanwhile, so the frames and window events that start or stop a widget can arrive.
bool waitTicking(const TickingWidget& widget, bool ticking) {
    return runMainLoopUntil([&] { return widget.isTicking() == ticking; }, test::patience);
}

Display* xDisplay() {
    return gdk_x11_display_get_xdisplay(gdk_display_get_default());
}

// A window has a surface only while it is realised, so this needs a window that has been shown.
// The display must be X11's; the test below skips any other first.
Window xWindow(Gtk::Window& window) {
    return gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window.gobj())));
}

TEST(TickingWidget, StopsWhileNobodyCanSeeItMove) {
    if (!GDK_IS_X11_DISPLAY(gdk_display_get_default()))
        GTEST_SKIP() << "the window manager's ways of minimising are X11's";
    struct Case {
        const char* what;
        // True takes the face out of sight and false brings it back, which is why the first case
        // sets the animations to the opposite of its argument.
        std::function<void(Gtk::Window&, bool)> apply;
    };
    const Case cases[] = {
        {"animations turned off in the desktop", [](Gtk::Window&, bool on) { setAnimations(!on); }},
        // Most window managers minimise a window by unmapping it.
        {"window minimised by unmapping it",
         [](Gtk::Window& window, bool on) {
             // The request goes straight to the X server, as a window manager's would, so GTK
             // learns of it from the server's events and not from a call of its own.
             if (on)
                 XUnmapWindow(xDisplay(), xWindow(window));
             else
                 XMapWindow(xDisplay(), xWindow(window));
             // Xlib gathers requests in a buffer; the flush sends this one before the test starts
             // to wait for its effect.
             XFlush(xDisplay());
         }},
        // Others keep it mapped and only mark it hidden.
        {"window minimised and left mapped",
         [](Gtk::Window& window, bool on) {
             const Atom state = XInternAtom(xDisplay(), "_NET_WM_STATE", False);
             const Atom hidden = XInternAtom(xDisplay(), "_NET_WM_STATE_HIDDEN", False);
             // Xlib takes data of format 32 as an array of longs, which is what an Atom is. A
             // count of 1 writes the hidden mark; a count of 0 leaves an empty list, which takes
             // the mark away.
             XChangeProperty(xDisplay(), xWindow(window), state, XA_ATOM, 32, PropModeReplace,
                             reinterpret_cast<const unsigned char*>(&hidden), on ? 1 : 0);
             XFlush(xDisplay());
         }},
        {"window hidden",
         [](Gtk::Window& window, bool on) {
             if (on)
                 window.hide();
             else
                 window.present();
         }},
    };
    for (const auto& c : cases) {
        MovingFaces moving;
        DotFaceView face(Mood::idle, 2, 0.5);
        Stage stage(face, 32, 27);
        // The face has to tick first: for one that never did, the wait for it to stop would
        // succeed at once and prove nothing.
        ASSERT_TRUE(waitTicking(face, true)) << c.what << ": a shown face doesn't tick";
        EXPECT_TRUE(TimelineClock::shared().isRunning());
        c.apply(stage.window(), true);
        EXPECT_TRUE(waitTicking(face, false)) << c.what << ": still ticking";
        EXPECT_FALSE(TimelineClock::shared().isRunning()) << c.what;
        EXPECT_EQ(TimelineClock::shared().count(), 0u) << c.what;
        c.apply(stage.window(), false);
        EXPECT_TRUE(waitTicking(face, true)) << c.what << ": doesn't tick again once it can be seen";
    }
    setAnimations(true);
}

// A face that notes the frame of its window each time it draws.
class NotingFace : public DotFaceView {
  public:
    NotingFace() : DotFaceView(Mood::idle, 2, 0.5) {}
    std::vector<gint64> frames;

  protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        // A widget's frame clock is its window's, so two faces in one window count the same
        // frames.
        frames.push_back(gdk_frame_clock_get_frame_counter(gtk_widget_get_frame_clock(gobj())));
        DotFaceView::snapshot_vfunc(snapshot);
    }
};

// Where the frame clock is in its frame: between its before-paint and
// after-paint phases, and which frame.
class FramePhase {
  public:
    // The handlers get this object's address and the clock is held without a reference, so the
    // object must go before the clock does. The plus sign turns each lambda into the plain
    // function pointer that G_CALLBACK casts.
    explicit FramePhase(GdkFrameClock* clock) : clock_(clock) {
        begin_ = g_signal_connect(clock, "before-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer self) {
                                      static_cast<FramePhase*>(self)->inFrame = true;
                                  }),
                                  this);
        end_ = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer self) {
                                    static_cast<FramePhase*>(self)->inFrame = false;
                                }),
                                this);
    }
    ~FramePhase() {
        g_signal_handler_disconnect(clock_, begin_);
        g_signal_handler_disconnect(clock_, end_);
    }
    // A copy would disconnect the same two handlers a second time.
    FramePhase(const FramePhase&) = delete;
    FramePhase& operator=(const FramePhase&) = delete;

    bool inFrame = false;
    gint64 frame() const { return gdk_frame_clock_get_frame_counter(clock_); }

  private:
    GdkFrameClock* clock_;
    gulong begin_;
    gulong end_;
};

TEST(TimelineClock, TicksInsideTheFramesOfTheFacesWindowAndAllItsFacesDrawInThatFrame) {
    MovingFaces moving;
    NotingFace top;
    NotingFace bottom;
    Gtk::Box column(Gtk::Orientation::VERTICAL);
    column.append(top);
    column.append(bottom);
    Stage stage(column, 32, 60);
    ASSERT_TRUE(waitTicking(top, true));
    GdkFrameClock* clock = gtk_widget_get_frame_clock(top.gobj());
    ASSERT_NE(clock, nullptr);
    FramePhase phase(clock);
    struct Tick {
        bool inFrame;
        gint64 frame;
        gint64 frameTime;
    };
    std::vector<Tick> ticks;
    // The address of the list is the key under which the callback is added and later removed.
    TimelineClock::shared().add(&ticks, clock, [&] {
        ticks.push_back({phase.inFrame, phase.frame(), gdk_frame_clock_get_frame_time(clock)});
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return ticks.size() >= 8; }, test::patience))
        << "the faces' clock ticked only " << ticks.size() << " times";
    // Past the frame of the last tick, so that its drawing is done.
    const gint64 last = ticks.back().frame;
    // A higher frame number isn't enough: it could be seen in the middle of that frame, with a
    // tick already noted and its drawing still to come.
    ASSERT_TRUE(runMainLoopUntil([&] { return phase.frame() > last && !phase.inFrame; }, test::patience))
        << "no frame after the last tick";
    TimelineClock::shared().remove(&ticks);
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        // A tick between frames would draw in a frame of its own, and keep
        // waking a window whose display makes no frames for it.
        EXPECT_TRUE(ticks[i].inFrame) << "tick " << i << " came between frames";
        for (const NotingFace* face : {&top, &bottom})
            EXPECT_NE(std::find(face->frames.begin(), face->frames.end(), ticks[i].frame), face->frames.end())
                << "tick " << i << ": a face didn't draw in the tick's frame " << ticks[i].frame;
        if (i > 0) {
            // Frame times are in microseconds. At 60 frames a second, ticks in neighbouring frames
            // would be about 16667 apart and fail; ticks in every second frame are about 33333
            // apart and pass.
            EXPECT_GE(ticks[i].frameTime - ticks[i - 1].frameTime, 33000)
                << "ticks " << i - 1 << " and " << i;
        }
    }
    // The faces draw in those frames alone, not in the frames skipped
    // between ticks.
    for (const NotingFace* face : {&top, &bottom}) {
        for (const gint64 frame : face->frames) {
            // Earlier frames are left out because the ticks before the first noted one are
            // unknown, though the faces may have drawn for them.
            if (frame > ticks.front().frame && frame <= last) {
                EXPECT_NE(
                    std::find_if(ticks.begin(), ticks.end(), [&](const Tick& t) { return t.frame == frame; }),
                    ticks.end())
                    << "a face drew in frame " << frame << ", which no tick asked for";
            }
        }
    }
}

TEST(TickingWidget, TestProgramsKeepFacesStillUnlessATestMovesThem) {
    // The GUI tests' main sets the switch before anything reads it.
    EXPECT_FALSE(TimelineClock::shared().isMoving());
    DotFaceView face(Mood::idle, 2, 0.5);
    Stage stage(face, 32, 27);
    EXPECT_TRUE(face.isStill());
    EXPECT_FALSE(face.isTicking());
    {
        // The face is already on show when the switch changes, so it has to start, and stop again
        // after the scope, without being shown anew.
        MovingFaces moving;
        EXPECT_TRUE(waitTicking(face, true));
        EXPECT_FALSE(face.isStill());
    }
    EXPECT_TRUE(waitTicking(face, false));
}

TEST(DotFaceView, ShowsOneStillFrameOfItsMoodWithAnimationsOff) {
    MovingFaces moving;
    // The clock allows movement here, so the stillness can come from the desktop's setting alone.
    Animations off(false);
    for (const Mood mood : {Mood::idle, Mood::talking, Mood::happy}) {
        DotFaceView face(mood, 6, 2);
        Gtk::Box ground;
        ground.append(face);
        Stage stage(ground, 102, 86);
        EXPECT_TRUE(face.isStill());
        EXPECT_FALSE(face.isTicking());
        EXPECT_FALSE(TimelineClock::shared().isRunning());
        const auto image = stage.render();
        ASSERT_TRUE(image);
        // Whatever the time, the frame is that of the still moment: each
        // dot's middle at its cell's opacity there.
        const auto cells =
            DotFaceModel::cells(mood, DotFaceView::stillClock, 0, std::numeric_limits<double>::infinity());
        for (int i = 0; i < DotFaceModel::count; ++i) {
            const int row = i / DotFaceModel::columns;
            const int column = i % DotFaceModel::columns;
            const auto& cell = cells[static_cast<std::size_t>(i)];
            // A dot of 6 and a gap of 2 put the dots 8 apart, and 3 is the middle of a dot: the
            // one in column 2 covers x from 16 to 22 and is read at 19.
            const int alpha = image->at(column * 8 + 3, row * 8 + 3).alpha;
            // For an opacity of 0.5 the target rounds to 128, and an alpha from 125 to 131 passes.
            EXPECT_NEAR(alpha, std::lround(cell.opacity * 255), 3)
                << "mood " << static_cast<int>(mood) << ", row " << row << ", column " << column;
        }
    }
}

// What the dots looked like drawn one filled circle at a time.
void drawCircles(cairo_t* cr, const DotFaceModel::Cells& cells, double dot, double gap, Color accent) {
    const double pitch = dot + gap;
    for (int i = 0; i < DotFaceModel::count; ++i) {
        const auto& cell = cells[static_cast<std::size_t>(i)];
        const Color c = cell.accent ? accent : Color{255, 255, 255};
        cairo_arc(cr, pitch * (i % DotFaceModel::columns) + dot / 2, pitch * (i / DotFaceModel::columns) + dot / 2,
                  dot / 2, 0, 2 * M_PI);
        cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha * cell.opacity);
        // Filling also clears the path; otherwise a line would join the next arc to this one.
        cairo_fill(cr);
    }
}

TEST(DotFaceView, StampedDotsLookLikeFilledCircles) {
    const auto cells = DotFaceModel::cells(Mood::happy, 123.4, 0, std::numeric_limits<double>::infinity());
    for (const auto& [dot, gap] : {std::pair{1.4, 0.35}, {1.6, 0.4}, {2.0, 0.5}, {3.0, 0.8}, {5.0, 1.4}}) {
        for (const int scale : {1, 2}) {
            // Rounding up comes before scaling: a width of 22.4 gives 23 pixels at scale 1 and 46
            // at scale 2, not 45.
            const int w = static_cast<int>(std::ceil(DotFaceView::width(dot, gap))) * scale;
            const int h = static_cast<int>(std::ceil(DotFaceView::height(dot, gap))) * scale;
            auto snapshot = Gtk::Snapshot::create();
            DotFaceView::paint(snapshot, cells, dot, gap, Desk::sky, scale);
            // The call takes over a reference to the snapshot. It gets one of its own here,
            // because the C++ pointer still drops the other at the end of the scope.
            GskRenderNode* node = gtk_snapshot_free_to_node(GTK_SNAPSHOT(g_object_ref(snapshot->gobj())));
            ASSERT_NE(node, nullptr);
            cairo_surface_t* stamped = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
            cairo_surface_t* filled = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
            // With the device scale set, both drawings use the same logical units whatever the
            // number of pixels.
            cairo_surface_set_device_scale(stamped, scale, scale);
            cairo_surface_set_device_scale(filled, scale, scale);
            cairo_t* cr = cairo_create(stamped);
            gsk_render_node_draw(node, cr);
            cairo_destroy(cr);
            gsk_render_node_unref(node);
            cr = cairo_create(filled);
            drawCircles(cr, cells, dot, gap, Desk::sky);
            cairo_destroy(cr);
            // Cairo needs a flush before its pixels are read straight from memory. One stride then
            // serves both images, since their format and width are the same.
            cairo_surface_flush(stamped);
            cairo_surface_flush(filled);
            const unsigned char* a = cairo_image_surface_get_data(stamped);
            const unsigned char* b = cairo_image_surface_get_data(filled);
            const int stride = cairo_image_surface_get_stride(stamped);
            int worst = 0;
            long long lit = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w * 4; ++x) {
                    const int d = std::abs(a[y * stride + x] - b[y * stride + x]);
                    worst = std::max(worst, d);
                    // Two blank images would agree perfectly, so the stamped one must also hold
                    // something.
                    lit += a[y * stride + x];
                }
            EXPECT_LE(worst, 3) << "dot " << dot << ", gap " << gap << ", scale " << scale;
            EXPECT_GT(lit, 0) << "nothing drawn";
            cairo_surface_destroy(stamped);
            cairo_surface_destroy(filled);
        }
    }
}

TEST(SpringValue, JumpsToItsTargetWhenAnimationsAreTurnedOffMidway) {
    Gtk::Box widget;
    Stage stage(widget, 40, 40);
    std::vector<double> steps;
    bool settled = false;
    // The callbacks write to the list and the flag, which are declared earlier and so outlive the
    // spring.
    SpringValue value(widget, 0, [&](double v) { steps.push_back(v); });
    value.onSettled([&] { settled = true; });
    {
        // Slowness is needed only while the spring starts, so the scope can close right after.
        test::SlowSprings slow;
        value.animate(100, Motion::open);
    }
    ASSERT_TRUE(runMainLoopUntil([&] { return !steps.empty(); }, test::patience)) << "the spring never moved";
    ASSERT_TRUE(value.isAnimating()) << "over before the setting changed";
    Animations off(false);
    // No main loop runs between the change of the setting and these checks: the jump has to happen
    // during the change itself, not in a later frame.
    EXPECT_FALSE(value.isAnimating());
    EXPECT_EQ(value.value(), 100);
    EXPECT_EQ(steps.back(), 100);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), 100.0), 1);
    EXPECT_TRUE(settled);
    // With animations off, a new target is reached at once, in one step.
    steps.clear();
    settled = false;
    value.animate(20, Motion::snappy);
    EXPECT_EQ(value.value(), 20);
    // The whole list is compared, so a step on the way from 100 to 20 would fail.
    EXPECT_EQ(steps, std::vector<double>{20});
    EXPECT_TRUE(settled);
    EXPECT_FALSE(value.isAnimating());
}

}  // namespace
