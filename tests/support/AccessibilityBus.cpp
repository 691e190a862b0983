/*
 * Starts a D-Bus daemon in a temporary directory, connects to it and starts the AT-SPI registry
 * against it. start() keeps that order because the client and the registry need a bus that already
 * listens. The destructor undoes whichever of these steps were done, so it also serves a start()
 * that stopped halfway.
 */
#include "support/AccessibilityBus.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "platform/MainLoop.h"
#include "support/Limits.h"

namespace orvo::test {
namespace {

// Returns the child's process id, or -1 if fork() fails, which stopProcess() ignores. Without
// outputFd the child's output goes to /dev/null, as its errors do.
pid_t startProcess(const std::vector<std::string>& argv, int outputFd = -1, gchar** environment = nullptr) {
    const pid_t child = fork();
    if (child == 0) {
        // The setting outlives exec, so the program gets SIGTERM even if the test process dies
        // without running the destructor.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int quiet = open("/dev/null", O_WRONLY);
        if (outputFd >= 0)
            dup2(outputFd, STDOUT_FILENO);
        else if (quiet >= 0)
            dup2(quiet, STDOUT_FILENO);
        if (quiet >= 0)
            dup2(quiet, STDERR_FILENO);
        std::vector<char*> args;
        for (const auto& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        if (environment)
            execve(args[0], args.data(), environment);
        else
            execv(args[0], args.data());
        // Reached when exec fails; _exit() skips the exit handlers the child copied from the test
        // process.
        _exit(127);
    }
    return child;
}

void stopProcess(pid_t& pid) {
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    // Waits for the end, so that no zombie stays. The -1 set below makes a second call do nothing.
    waitpid(pid, nullptr, 0);
    pid = -1;
}

}  // namespace

bool AccessibilityBus::start() {
    char* dir = g_dir_make_tmp("orvo-a11y-XXXXXX", nullptr);
    if (!dir)
        return false;
    dir_ = dir;
    g_free(dir);
    address_ = "unix:path=" + dir_ + "/bus";
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    daemon_ = startProcess({"/usr/bin/dbus-daemon", "--config-file=/usr/share/defaults/at-spi2/accessibility.conf",
                            "--nofork", "--address=" + address_, "--print-address=1"},
                           fds[1]);
    // With the write end closed here, read() meets the end of the pipe if the daemon dies without
    // printing; otherwise it would block for good.
    close(fds[1]);
    // The daemon prints its address once it listens.
    std::string line;
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n')
        line += c;
    close(fds[0]);
    if (line.empty())
        return false;
    GError* error = nullptr;
    client_ = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!client_) {
        g_clear_error(&error);
        return false;
    }
    // The registry finds the bus by the same variable GTK does.
    gchar** environment = g_environ_setenv(g_get_environ(), "AT_SPI_BUS_ADDRESS", address_.c_str(), true);
    registry_ = startProcess({"/usr/libexec/at-spi2-registryd"}, -1, environment);
    g_strfreev(environment);
    // The registry takes its name on the bus some time after it starts, so this asks until it has.
    return runMainLoopUntil([this] { return registryRuns(); }, test::patience);
}

AccessibilityBus::~AccessibilityBus() {
    if (client_)
        g_object_unref(client_);
    stopProcess(registry_);
    stopProcess(daemon_);
    if (!dir_.empty()) {
        ::unlink((dir_ + "/bus").c_str());
        ::rmdir(dir_.c_str());
    }
}

bool AccessibilityBus::registryRuns() {
    GVariant* reply = g_dbus_connection_call_sync(client_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner",
                                                  g_variant_new("(s)", "org.a11y.atspi.Registry"),
                                                  G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (!reply)
        return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
}

}  // namespace orvo::test
