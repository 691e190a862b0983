#include "support/SessionBus.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "support/TestEnvironment.h"

namespace orvo::test {
namespace {

// A session bus with the usual open policy but no service folders: nothing
// on it is started on demand (no portals, no accessibility bus), so a test
// sees only what it registers itself.
void writeConfig(const std::filesystem::path& config, const std::filesystem::path& socket) {
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig>\n"
                             "  <type>session</type>\n"
                             "  <listen>unix:path="
                          << socket.string()
                          << "</listen>\n"
                             "  <auth>EXTERNAL</auth>\n"
                             "  <policy context=\"default\">\n"
                             "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                             "    <allow eavesdrop=\"true\"/>\n"
                             "    <allow own=\"*\"/>\n"
                             "  </policy>\n"
                             "</busconfig>\n";
}

std::string startDaemon() {
    // The runtime folder survives the emptying of the home between cases.
    const auto folder = home() / "run";
    const auto config = folder / "session-bus.conf";
    writeConfig(config, folder / "session-bus");
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(fds[0]);
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) {
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
        }
        const std::string configArg = "--config-file=" + config.string();
        const std::string addressArg = "--print-address=" + std::to_string(fds[1]);
        execlp("dbus-daemon", "dbus-daemon", configArg.c_str(), addressArg.c_str(), "--nofork", "--nopidfile",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    if (child < 0) {
        close(fds[0]);
        return {};
    }
    std::string address;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        address += c;
    close(fds[0]);
    if (address.empty())
        kill(child, SIGTERM);
    // The daemon is left to end with this process, like the display: GLib's
    // shared connection to it would end the process if it went first.
    return address;
}

}  // namespace

bool usePrivateSessionBus() {
    static const bool started = [] {
        const std::string address = startDaemon();
        if (address.empty()) {
            fprintf(stderr, "could not start a private session bus (is dbus-daemon installed?)\n");
            return false;
        }
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        return true;
    }();
    return started;
}

}  // namespace orvo::test
