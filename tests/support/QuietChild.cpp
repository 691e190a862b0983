/*
 * Launches a helper process: the parent resolves its path and builds its argument list, then
 * forks, and the child redirects its output and execs. Failures the parent can see come back as -1
 * with a message in trouble.
 */
#include "support/QuietChild.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <glib.h>

namespace orvo::test {

pid_t startQuietChild(const std::string& program,
                      const std::vector<std::string>& arguments,
                      const std::string& package,
                      std::string& trouble) {
    // Everything is looked up and laid out before the fork: between fork and
    // exec the child may only make the plainest calls.
    gchar* found = g_find_program_in_path(program.c_str());
    if (!found) {
        trouble = program + " is not installed (Debian's package " + package + ")";
        return -1;
    }
    const std::string path = found;
    g_free(found);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) {
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
        }
        execv(path.c_str(), argv.data());
        // Reached only when execv fails. The caller already holds a valid id by then, so this
        // failure shows up only as exit status 127 when the child is waited for.
        _exit(127);
    }
    if (child < 0)
        trouble = "could not start " + program;
    return child < 0 ? -1 : child;
}

}  // namespace orvo::test
