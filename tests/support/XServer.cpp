#include "support/XServer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace orvo::test {
namespace {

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

}  // namespace

std::optional<std::string> startXServer() {
    // Spread the processes over a range clear of the low numbers desktops and
    // -displayfd servers use and of xvfb-run's 99 upwards.
    constexpr int first = 400;
    constexpr int count = 4000;
    const int offset = static_cast<int>(getpid() % count);
    for (int tried = 0; tried < 200; ++tried) {
        const int number = first + (offset + tried * 37) % count;
        switch (startServerOn(number)) {
            case Start::ready:
                return ":" + std::to_string(number);
            case Start::taken:
                continue;
            case Start::failed:
                return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace orvo::test
