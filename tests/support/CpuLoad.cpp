#include "support/CpuLoad.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <glib.h>

namespace orvo::test {

CpuLoad::CpuLoad() {
    // Looked up before the fork: between fork and exec the child may only
    // make the plainest calls.
    gchar* found = g_find_program_in_path("stress-ng");
    if (!found) {
        trouble_ = "stress-ng is not installed (Debian's package stress-ng)";
        return;
    }
    const std::string program = found;
    g_free(found);
    const std::string workers = std::to_string(g_get_num_processors());
    const pid_t child = fork();
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) {
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
        }
        // The timeout only ends a load whose test hangs past ctest's limit.
        execl(program.c_str(), "stress-ng", "--cpu", workers.c_str(), "--timeout", "900s", "--quiet",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    if (child < 0) {
        trouble_ = "could not start stress-ng";
        return;
    }
    pid_ = child;
}

CpuLoad::~CpuLoad() {
    if (pid_ <= 0)
        return;
    // On SIGTERM stress-ng stops its workers and waits for them before it
    // ends, so that none outlives the case.
    kill(pid_, SIGTERM);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace orvo::test
