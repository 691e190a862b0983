#include <gtest/gtest.h>

#include <string>

#include "platform/Compositing.h"
#include "platform/MainLoop.h"
#include "support/Limits.h"

// Last: Xlib's macros (None, Bool, ...) would break the headers above.
#include <X11/Xlib.h>
#include <gdk/x11/gdkx.h>

using namespace orvo;

namespace {

// The ways a compositing manager lets go of its selection: handing it back,
// its window going, its connection closing (it quit or crashed). In the
// last two the server's notice still names the old owner.
enum class Leaving { givesUp, windowGoes, connectionCloses };

struct LeavingCase {
    const char* name;
    Leaving leaving;
};

class CompositingFollows : public testing::TestWithParam<LeavingCase> {};

TEST_P(CompositingFollows, TheOwnerOfTheCompositingManagersSelection) {
    GdkDisplay* display = gdk_display_get_default();
    ASSERT_TRUE(GDK_IS_X11_DISPLAY(display));
    Compositing& compositing = Compositing::of(display);
    ASSERT_FALSE(compositing.composited()) << "the test's own X server runs no compositing manager";
    EXPECT_EQ(&Compositing::of(display), &compositing) << "one watch per display";
    int changes = 0;
    auto counting = compositing.signalChanged().connect([&] { ++changes; });

    // A client of its own owns the selection, as a compositing manager does.
    Display* manager = XOpenDisplay(gdk_display_get_name(display));
    ASSERT_TRUE(manager);
    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(manager));
    const Atom selection = XInternAtom(manager, name.c_str(), False);
    const Window owner = XCreateSimpleWindow(manager, DefaultRootWindow(manager), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(manager, selection, owner, CurrentTime);
    XSync(manager, False);
    ASSERT_TRUE(runMainLoopUntil([&] { return compositing.composited(); }, test::patience));
    EXPECT_EQ(changes, 1);

    switch (GetParam().leaving) {
        case Leaving::givesUp:
            XSetSelectionOwner(manager, selection, None, CurrentTime);
            XSync(manager, False);
            break;
        case Leaving::windowGoes:
            XDestroyWindow(manager, owner);
            XSync(manager, False);
            break;
        case Leaving::connectionCloses:
            XCloseDisplay(manager);
            manager = nullptr;
            break;
    }
    EXPECT_TRUE(runMainLoopUntil([&] { return !compositing.composited(); }, test::patience));
    EXPECT_EQ(changes, 2);
    counting.disconnect();
    if (manager)
        XCloseDisplay(manager);
}

INSTANTIATE_TEST_SUITE_P(Leavings,
                         CompositingFollows,
                         testing::Values(LeavingCase{"GivesUp", Leaving::givesUp},
                                         LeavingCase{"WindowGoes", Leaving::windowGoes},
                                         LeavingCase{"ConnectionCloses", Leaving::connectionCloses}),
                         [](const testing::TestParamInfo<LeavingCase>& info) { return info.param.name; });

}  // namespace
