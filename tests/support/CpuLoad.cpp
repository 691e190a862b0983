#include "support/CpuLoad.h"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>

#include <glib.h>

#include "support/QuietChild.h"

namespace orvo::test {

CpuLoad::CpuLoad() {
    // The timeout only ends a load whose test hangs past ctest's limit.
    pid_ = startQuietChild("stress-ng",
                           {"--cpu", std::to_string(g_get_num_processors()), "--timeout", "900s", "--quiet"},
                           "stress-ng", trouble_);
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
