#include <gtest/gtest.h>
#include <gtkmm.h>

#include "core/RealInput.h"
#include "kit/PopoverSurface.h"
#include "platform/MainLoop.h"
#include "support/Frames.h"
#include "support/Limits.h"

using namespace orvo;

namespace {

// A popover hides in the very frame in which its window, laid out anew,
// asked GTK to learn where the pointer is over it (as happens when anything
// in the window changes size while the pointer rests in a menu, and the menu
// closes by a key). The hand has not moved: a click reaches what is under
// the pointer, not what lies in the window where the pointer was in the
// popover's own coordinates, nor the hidden popover.
TEST(PopoverSurface, AClickAfterAPopoverClosesReachesWhatIsUnderThePointer) {
    PopoverSurface::releaseOnClose();
    test::InputHold hold;
    Gtk::Window window;
    window.set_default_size(600, 400);
    Gtk::Fixed place;
    // The corner holds the popover's own coordinates of any spot in it.
    Gtk::Button corner("Corner");
    corner.set_size_request(600, 140);
    place.put(corner, 0, 0);
    Gtk::Button below("Below");
    below.set_size_request(600, 260);
    place.put(below, 0, 140);
    window.set_child(place);
    int cornerClicks = 0, belowClicks = 0;
    corner.signal_clicked().connect([&] { ++cornerClicks; });
    below.signal_clicked().connect([&] { ++belowClicks; });

    Gtk::Popover popover;
    Gtk::Label inside("In the menu");
    inside.set_size_request(200, 100);
    popover.set_child(inside);
    popover.set_has_arrow(false);
    popover.set_position(Gtk::PositionType::BOTTOM);
    popover.set_parent(below);
    popover.set_pointing_to(Gdk::Rectangle(300, 40, 1, 1));

    window.present();
    ASSERT_TRUE(test::waitForFrames(window, 2));
    popover.popup();
    ASSERT_TRUE(runMainLoopUntil([&] { return popover.get_mapped(); }, test::patience));
    ASSERT_TRUE(test::waitForFrames(popover, 2));
    ASSERT_TRUE(test::realPointerOver(inside));
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return (inside.get_state_flags() & Gtk::StateFlags::PRELIGHT) == Gtk::StateFlags::PRELIGHT; },
        test::patience))
        << "the popover never saw the pointer";

    // The window lays itself out once more; the frame that does it closes
    // the popover.
    struct Closing {
        Gtk::Popover& popover;
        bool done = false;
    } closing{popover};
    GdkFrameClock* clock = gdk_surface_get_frame_clock(window.get_surface()->gobj());
    const gulong afterPaint =
        g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                             auto& closing = *static_cast<Closing*>(data);
                             if (!closing.done) {
                                 closing.done = true;
                                 closing.popover.popdown();
                             }
                         }),
                         &closing);
    below.queue_allocate();
    ASSERT_TRUE(runMainLoopUntil([&] { return closing.done; }, test::patience));
    g_signal_handler_disconnect(clock, afterPaint);
    ASSERT_TRUE(test::waitForFrames(window, 3));
    ASSERT_TRUE(test::runPendingWork());

    ASSERT_TRUE(test::realClickInPlace(window));
    EXPECT_TRUE(runMainLoopUntil([&] { return belowClicks + cornerClicks > 0; }, test::patience))
        << "the click reached neither button";
    EXPECT_EQ(belowClicks, 1) << "the click did not reach the button under the pointer";
    EXPECT_EQ(cornerClicks, 0) << "the click reached the button where the pointer was in the menu";
    popover.unparent();
}

}  // namespace
