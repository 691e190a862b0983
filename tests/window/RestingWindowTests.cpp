#include <chrono>
#include <functional>

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "kit/SettledBox.h"
#include "kit/TimelineClock.h"
#include "platform/MainLoop.h"
#include "support/Limits.h"
#include "support/WidgetRender.h"
#include "window/BrowserWindowFixture.h"

namespace orvo::test {
namespace {

using namespace std::chrono_literals;

// Counts the frame clock's layout phases and the faces' ticks.
class FrameWatch {
  public:
    explicit FrameWatch(GdkFrameClock* clock) : clock_(clock) {
        handler_ = g_signal_connect_swapped(clock, "layout", G_CALLBACK(+[](int* n) { ++*n; }), &layouts);
        TimelineClock::shared().add(this, clock, [this] { ++ticks; });
    }
    ~FrameWatch() {
        TimelineClock::shared().remove(this);
        g_signal_handler_disconnect(clock_, handler_);
    }
    FrameWatch(const FrameWatch&) = delete;
    FrameWatch& operator=(const FrameWatch&) = delete;

    int layouts = 0;
    int ticks = 0;

  private:
    GdkFrameClock* clock_;
    gulong handler_ = 0;
};

class RestingWindow : public BrowserWindowTest {};

TEST_F(RestingWindow, FaceFramesLayNothingOutAndWalkNoTextOnceTheWindowIsStill) {
    openWindow(false, 1280, 820);
    load("a");
    const bool wasMoving = TimelineClock::shared().isMoving();
    TimelineClock::shared().setMoving(true);
    auto& row = dynamic_cast<SettledBox&>(bar().row());
    auto& face = bar().assistantButton();
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window_->gobj()));
    ASSERT_NE(clock, nullptr);
    {
        FrameWatch watch(clock);
        // Moving, and drawn so since.
        ASSERT_TRUE(runMainLoopUntil([&] { return watch.ticks >= 2; }, test::patience))
            << "the window's faces never ticked";
        ASSERT_TRUE(waitForPaint(*window_));
        // Still, but for the faces: the top bar's row shows its other
        // children (those that draw anything) from pictures, the face's
        // button as it is.
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                for (Gtk::Widget* child = row.get_first_child(); child; child = child->get_next_sibling())
                    if (child != &face && row.drawnAs(*child) == SettledBox::Drawn::live)
                        return false;
                return true;
            },
            test::patience))
            << "the top bar's still children were never pictured";
        EXPECT_EQ(row.drawnAs(face), SettledBox::Drawn::live) << "the moving face is shown from a picture";
    }
    // Whatever a face frame repaints, the renderer then walks no label of
    // the window: the address, the tabs, the bar and the face's own name
    // are pictures.
    int texts = -1;
    EXPECT_TRUE(runMainLoopUntil(
        [&] {
            texts = textNodesDrawn(*window_);
            return texts == 0;
        },
        test::patience))
        << texts << " labels are still drawn on every face frame";
    {
        FrameWatch watch(clock);
        ASSERT_TRUE(runMainLoopUntil([&] { return watch.ticks >= 12; }, test::patience))
            << "the faces ticked " << watch.ticks << " times";
        // A face frame redraws the faces alone: nothing queues a resize or
        // an allocation.
        EXPECT_EQ(watch.layouts, 0) << "over " << watch.ticks << " face frames";
    }
    TimelineClock::shared().setMoving(wasMoving);
}

}  // namespace
}  // namespace orvo::test
