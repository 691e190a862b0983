#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include "support/TestEnvironment.h"

namespace {

pid_t ownServer = -1;

void stopOwnDisplay() {
    if (ownServer <= 0)
        return;
    kill(ownServer, SIGTERM);
    waitpid(ownServer, nullptr, 0);
    ownServer = -1;
}

// Test processes that run side by side would otherwise share one display,
// where a window opened by one takes the keyboard focus or the pointer from
// another in the middle of its real input. With ORVO_TEST_OWN_DISPLAY set,
// each process starts an X server of its own, which dies with it. Only a
// server that never reported its display is stopped here.
bool startOwnDisplay() {
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    const pid_t child = fork();
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(fds[0]);
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) {
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
        }
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1440x900x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    if (child < 0) {
        close(fds[0]);
        return false;
    }
    ownServer = child;
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (number.empty()) {
        stopOwnDisplay();
        return false;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
}

}  // namespace

// For tests that make widgets or web views: GTK needs a display, which the
// test command provides with Xvfb when there is none.
int main(int argc, char** argv) {
    orvo::test::prepareEnvironment();
    // The faces of the tests' windows show a still frame instead of redrawing
    // 30 times a second; a test of their movement turns them on again.
    setenv("ORVO_STILL_FACES", "1", 0);
    testing::InitGoogleTest(&argc, argv);
    if (std::getenv("ORVO_TEST_OWN_DISPLAY") && !startOwnDisplay())
        fprintf(stderr, "could not start a display of this test's own; using DISPLAY\n");
    if (!gtk_init_check()) {
        fprintf(stderr, "no display: run the GUI tests under a display or xvfb-run\n");
        return 1;
    }
    Gtk::init_gtkmm_internals();
    // The server is left to end with this process (it is told to by the
    // kernel): killing it first would break the connection while GTK and
    // WebKit still tear down, and fail a test that passed.
    return RUN_ALL_TESTS();
}
