#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include "support/LogWatch.h"
#include "support/TestEnvironment.h"

namespace {

// Test processes that run side by side would otherwise share one display,
// where a window opened by one takes the keyboard focus or the pointer from
// another in the middle of its real input. With ORVO_TEST_OWN_DISPLAY set,
// each process starts an X server of its own, which dies with it.
//
// The number is chosen here and the server locks it, rather than letting
// Xvfb pick the lowest free one with -displayfd: a server started that way
// takes no lock, so it can take the number of one still ending, which closes
// its listening sockets before unlinking their path and so removes the new
// server's socket file. Clients that reach the server by its abstract socket
// never notice; a sandboxed web process only has the file and dies at start.
// A locked number is free only once the old server has unlinked everything.
// The server tells its parent it is ready with SIGUSR1, when started with
// that signal ignored.
enum class Start { ready, taken, failed };

Start startServerOn(int number) {
    sigset_t waited;
    sigemptyset(&waited);
    sigaddset(&waited, SIGUSR1);
    sigaddset(&waited, SIGCHLD);
    sigset_t before;
    sigprocmask(SIG_BLOCK, &waited, &before);
    const pid_t child = fork();
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        signal(SIGUSR1, SIG_IGN);
        sigprocmask(SIG_SETMASK, &before, nullptr);
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) {
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
        }
        const std::string display = ":" + std::to_string(number);
        execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "1440x900x24", "-nolisten", "tcp", "-noreset",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    Start result = Start::failed;
    // A busy machine can take long to start a server; a minute means it is
    // stuck.
    const timespec limit{60, 0};
    while (child > 0) {
        siginfo_t info{};
        const int sig = sigtimedwait(&waited, &info, &limit);
        if (sig == SIGUSR1 && info.si_pid == child) {
            result = Start::ready;
            break;
        }
        if (sig == SIGCHLD) {
            int status = 0;
            if (waitpid(child, &status, WNOHANG) != child)
                continue;
            // Xvfb ends with status 1 when another server holds the number.
            result = WIFEXITED(status) && WEXITSTATUS(status) == 1 ? Start::taken : Start::failed;
            break;
        }
        if (sig < 0 && errno != EINTR) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            break;
        }
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return result;
}

bool startOwnDisplay() {
    // Spread the processes over a range clear of the low numbers desktops and
    // -displayfd servers use and of xvfb-run's 99 upwards.
    constexpr int first = 400;
    constexpr int count = 4000;
    const int offset = static_cast<int>(getpid() % count);
    for (int tried = 0; tried < 200; ++tried) {
        const int number = first + (offset + tried * 37) % count;
        switch (startServerOn(number)) {
            case Start::ready:
                setenv("DISPLAY", (":" + std::to_string(number)).c_str(), 1);
                return true;
            case Start::taken:
                continue;
            case Start::failed:
                return false;
        }
    }
    return false;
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
    orvo::test::LogWatch::install();
    // The server is left to end with this process (it is told to by the
    // kernel): killing it first would break the connection while GTK and
    // WebKit still tear down, and fail a test that passed.
    return RUN_ALL_TESTS();
}
