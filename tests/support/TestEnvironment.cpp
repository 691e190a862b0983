#include "support/TestEnvironment.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "platform/SharedInstance.h"
#include "support/SessionBus.h"

namespace orvo::test {
namespace {

std::filesystem::path& homePath() {
    static std::filesystem::path path;
    return path;
}

std::filesystem::path& sharedPath() {
    static std::filesystem::path path;
    return path;
}

// Names the shared folder to the children of the first test process.
constexpr const char* sharedVariable = "ORVO_TEST_SHARED_DIR";

// The user's applications folder is made with the others: GIO watches it
// from its first look on, and notices a folder removed and made again late
// or never, so the folder stays for the whole process (only what is in it
// goes between cases).
constexpr const char* homeFolders[] = {
    ".config", ".local/share", ".local/share/applications", ".cache", "Downloads", "run", "tmp"};

// WebKit binds the website data folders of a session into the sandbox of
// every web process it starts for it, and it may start one as a case ends.
// The sandbox checks a folder, then mounts it: one removed in between makes
// the web process die before it reports, and WebKit then aborts the test
// process. So the folders under these stay between cases; their files go.
bool holdsSandboxFolders(const std::filesystem::path& path) {
    const auto& h = homePath();
    for (const auto& root : {h / ".local/share/orvo/WebsiteData", h / ".cache/orvo/WebsiteData"}) {
        const std::string rootText = root.string();
        const std::string pathText = path.string();
        const bool inside = pathText == rootText || pathText.rfind(rootText + "/", 0) == 0;
        const bool above = rootText.rfind(pathText + "/", 0) == 0;
        if (inside || above)
            return true;
    }
    return false;
}

// Empties a folder, but only empties those of `kept` and the folders that
// hold the website data inside it, and leaves the runtime folder alone.
void empty(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& kept) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (entry.path() == homePath() / "run")
            continue;
        const bool folderToKeep =
            entry.is_directory(ec) && !entry.is_symlink(ec) && holdsSandboxFolders(entry.path());
        if (folderToKeep || std::find(kept.begin(), kept.end(), entry.path()) != kept.end())
            empty(entry.path(), kept);
        else
            std::filesystem::remove_all(entry.path(), ec);
    }
}

void makeHomeFolders() {
    const auto& h = homePath();
    for (const char* sub : homeFolders)
        std::filesystem::create_directories(h / sub);
    std::filesystem::permissions(h / "run", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
}

// Runs after each case, once its fixture is gone.
class FreshStart : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo&) override { startAfresh(); }
};

// The process that made the home: a child forked from it inherits the exit
// and signal handlers until it runs another program, and must leave the
// home to its parent.
pid_t homeOwner = 0;

// rm's arguments, laid out before any signal can come: a signal handler may
// only make the plainest calls.
std::string removalTarget;
char* removal[] = {const_cast<char*>("rm"), const_cast<char*>("-rf"), const_cast<char*>("--"), nullptr,
                   nullptr};

// The signals that end a process which a test run sends or a user types; a
// crash is left to the sanitizers' handlers, and a killed process's home
// to the end of the run.
constexpr int endingSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGABRT};

// Removes the home through rm, which takes no lock the interrupted code may
// hold, then ends the process as the signal would have.
void removeHomeAndEnd(int number) {
    const int savedErrno = errno;
    if (getpid() == homeOwner) {
        char* noEnvironment[] = {nullptr};
        const pid_t child = vfork();
        if (child == 0) {
            execve("/bin/rm", removal, noEnvironment);
            _exit(127);
        }
        while (child > 0 && waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    errno = savedErrno;
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigaction(number, &plain, nullptr);
    raise(number);
}

void removeHomeOnEnd() {
    homeOwner = getpid();
    removalTarget = homePath().string();
    removal[3] = removalTarget.data();
    std::atexit([] {
        if (getpid() != homeOwner)
            return;
        std::error_code ec;
        std::filesystem::remove_all(homePath(), ec);
    });
    for (const int number : endingSignals) {
        struct sigaction before {};
        sigaction(number, nullptr, &before);
        // A signal the process was started to ignore stays ignored.
        if (before.sa_handler != SIG_DFL)
            continue;
        struct sigaction handler {};
        handler.sa_handler = removeHomeAndEnd;
        sigemptyset(&handler.sa_mask);
        sigaction(number, &handler, nullptr);
    }
}

// Each test process has a session bus of its own, as a desktop session has
// one. Left to find one, GLib would start one for the X display through
// dbus-launch and register it there, where every later process on the
// display (the tests without windows share the test command's) joins it
// for as long as the display lives. The bus would keep the environment of
// the test that happened to start it: the accessibility bus its launcher
// starts on demand lives in that test's runtime folder, which goes with the
// test's home, and the web engine, handed that address by the bus, binds
// the folder into the sandbox of each web process it starts and aborts the
// program when it is gone. The private bus starts nothing on demand.
void useOwnSessionBus() {
    if (usePrivateSessionBus())
        return;
    // Without dbus-daemon the process has no bus at all rather than one
    // shared with other tests.
    setenv("DBUS_SESSION_BUS_ADDRESS",
           ("unix:path=" + (homePath() / "run" / "no-session-bus").string()).c_str(), 1);
}

}  // namespace

void makePrivateHome() {
    // The test command points TMPDIR at a folder of the run's own, which it
    // removes at the end whatever became of the processes in it; this
    // process's children make their homes inside this one.
    const char* temporary = std::getenv("TMPDIR");
    const std::filesystem::path parent = temporary && *temporary ? temporary : "/tmp";
    setenv(sharedVariable, parent.c_str(), 0);
    sharedPath() = std::getenv(sharedVariable);
    std::string pattern = (parent / "orvo-test-XXXXXX").string();
    const char* dir = mkdtemp(pattern.data());
    if (!dir)
        std::abort();
    homePath() = dir;
    makeHomeFolders();
    const auto& h = homePath();
    setenv("HOME", h.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (h / ".config").c_str(), 1);
    setenv("XDG_DATA_HOME", (h / ".local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (h / ".cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (h / "run").c_str(), 1);
    setenv("TMPDIR", (h / "tmp").c_str(), 1);
    removeHomeOnEnd();
}

void prepareEnvironment() {
    makePrivateHome();
    useOwnSessionBus();
    setenv("GTK_A11Y", "none", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GSK_RENDERER", "cairo", 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    // The home is emptied between cases, under a shader cache that would
    // then complain on every frame; a cache in a throw-away home saves nothing.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    testing::UnitTest::GetInstance()->listeners().Append(new FreshStart);
}

const std::filesystem::path& home() {
    return homePath();
}

const std::filesystem::path& sharedFolder() {
    return sharedPath();
}

std::filesystem::path makeTempDir(const char* prefix) {
    std::string pattern = (homePath() / (std::string(prefix) + "-XXXXXX")).string();
    const char* dir = mkdtemp(pattern.data());
    if (!dir)
        std::abort();
    return dir;
}

void startAfresh() {
    SharedInstanceBase::resetAllForTesting();
    // The runtime folder keeps its sockets: a display or bus of the process
    // may live there.
    const auto& h = homePath();
    empty(h, {h / ".local", h / ".local/share", h / ".local/share/applications"});
    makeHomeFolders();
}

}  // namespace orvo::test
