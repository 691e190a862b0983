#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include "support/LogWatch.h"
#include "support/TestEnvironment.h"
#include "support/XServer.h"

namespace {

// Test processes that run side by side would otherwise share one display,
// where a window opened by one takes the keyboard focus or the pointer from
// another in the middle of its real input. With ORVO_TEST_OWN_DISPLAY set,
// each process starts an X server of its own, which dies with it.
bool startOwnDisplay() {
    const auto display = orvo::test::startXServer();
    if (!display)
        return false;
    setenv("DISPLAY", display->c_str(), 1);
    return true;
}

// With ORVO_TEST_DISPLAY_HOST set, the program only holds an X server for
// its parent, a test that runs other test processes on a display that none
// of them owns: it writes the server's name on a line of its standard output
// and keeps the server until its standard input closes.
int hostDisplay() {
    const auto display = orvo::test::startXServer();
    if (!display)
        return 1;
    printf("%s\n", display->c_str());
    fflush(stdout);
    char ignored[64];
    while (read(STDIN_FILENO, ignored, sizeof ignored) > 0) {
    }
    return 0;
}

}  // namespace

// For tests that make widgets or web views: GTK needs a display, which the
// test command provides with Xvfb when there is none.
int main(int argc, char** argv) {
    if (std::getenv("ORVO_TEST_DISPLAY_HOST"))
        return hostDisplay();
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
    orvo::test::LogWatch::install();
    // The server is left to end with this process (it is told to by the
    // kernel): killing it first would break the connection while GTK and
    // WebKit still tear down, and fail a test that passed.
    return RUN_ALL_TESTS();
}
