#include "WindowManager.h"

#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>

#include <glib.h>

#include "RealInput.h"
#include "platform/MainLoop.h"
#include "support/Limits.h"
#include "support/QuietChild.h"

// Last: the X headers define words the others use.
#include <gdk/x11/gdkx.h>

namespace orvo::test {

WindowManager::WindowManager() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) {
        trouble_ = "the display is no X display";
        return;
    }
    if (!std::getenv("ORVO_TEST_OWN_DISPLAY")) {
        trouble_ = "the display may be shared with other tests (set ORVO_TEST_OWN_DISPLAY, as the test command does)";
        return;
    }
    if (windowManagerRuns(display)) {
        trouble_ = "another window manager runs on the display";
        return;
    }
    const pid_t child = startQuietChild("openbox", {"--sm-disable"}, "openbox", trouble_);
    if (child < 0)
        return;
    pid_ = child;
    int status = 0;
    bool ended = false;
    runMainLoopUntil(
        [&] { return windowManagerRuns(display) || (ended = waitpid(child, &status, WNOHANG) == child); },
        test::patience);
    if (windowManagerRuns(display))
        return;
    trouble_ = ended ? "openbox ended as it started" : "openbox did not take the screen";
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    pid_ = -1;
}

WindowManager::~WindowManager() {
    if (pid_ <= 0)
        return;
    // It gives the windows it holds back to the screen as it ends.
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    // Its mark on the screen goes once the server has seen its connection
    // close, which can come after the process has ended; what runs next on
    // the display must find no window manager.
    GdkDisplay* display = gdk_display_get_default();
    runMainLoopUntil([&] { return !windowManagerRuns(display); }, test::patience);
}

std::string deskName(const testing::TestParamInfo<Desk>& info) {
    return info.param == Desk::openbox ? "Openbox" : "Bare";
}

}  // namespace orvo::test
