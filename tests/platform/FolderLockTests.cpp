#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <glib.h>

#include "platform/FolderLock.h"
#include "support/Limits.h"
#include "support/TestEnvironment.h"

using orvo::FolderLock;

namespace {

// A process of its own that holds `folder`, as another copy of this program
// would: it takes the lock, says whether it holds it, and keeps it until
// ended.
class OtherCopy {
  public:
    explicit OtherCopy(const std::filesystem::path& folder) {
        int said[2];
        if (pipe(said) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            close(said[0]);
            alarm(static_cast<unsigned>(orvo::test::patience.count()));
            FolderLock lock(folder);
            const char answer = lock.held() ? 'y' : 'n';
            static_cast<void>(write(said[1], &answer, 1));
            pause();
            _exit(0);
        }
        close(said[1]);
        char answer = 0;
        held_ = pid_ > 0 && read(said[0], &answer, 1) == 1 && answer == 'y';
        close(said[0]);
    }
    ~OtherCopy() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    OtherCopy(const OtherCopy&) = delete;
    OtherCopy& operator=(const OtherCopy&) = delete;

    pid_t pid() const { return pid_; }
    bool held() const { return held_; }

  private:
    pid_t pid_ = -1;
    bool held_ = false;
};

// Makes a socket file at `path`, which no program can open as a file.
void makeSocket(const std::filesystem::path& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    close(fd);
}

}  // namespace

// Whatever stands at the lock file's name, a second copy finds the folder
// taken and names the copy that has it; once that copy is gone the folder
// can be taken again.
TEST(FolderLock, HoldsWhateverStandsAtTheFilesName) {
    const std::vector<std::pair<const char*, std::function<void(const std::filesystem::path&)>>> kinds = {
        {"nothing", [](const std::filesystem::path&) {}},
        {"a folder", [](const std::filesystem::path& lock) { std::filesystem::create_directory(lock); }},
        {"a link to nowhere",
         [](const std::filesystem::path& lock) { std::filesystem::create_symlink("nowhere", lock); }},
        {"a socket", makeSocket},
        {"a file that can't be written",
         [](const std::filesystem::path& lock) {
             std::ofstream(lock) << "1 elsewhere\n";
             std::filesystem::permissions(lock, std::filesystem::perms::owner_read);
         }},
    };
    for (const auto& [kind, make] : kinds) {
        SCOPED_TRACE(std::string("the lock file is ") + kind);
        const auto folder = orvo::test::makeTempDir("locked");
        make(folder / FolderLock::fileName);
        {
            OtherCopy first(folder);
            ASSERT_GT(first.pid(), 0);
            EXPECT_TRUE(first.held());

            FolderLock second(folder);
            EXPECT_FALSE(second.held());
            EXPECT_TRUE(second.takenByAnother());
            ASSERT_TRUE(second.holder());
            EXPECT_EQ(second.holder()->pid, first.pid());
            EXPECT_EQ(second.holder()->host, g_get_host_name());
            EXPECT_TRUE(second.holder()->orvo);
        }
        FolderLock after(folder);
        EXPECT_TRUE(after.held());
        EXPECT_FALSE(after.takenByAnother());
    }
}

// A program that is not this one holding the folder is told as such, even
// when the lock file still names a copy of this program.
TEST(FolderLock, AnotherProgramHoldingTheFolderIsNotTakenForACopy) {
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "the file names this process" : "no file");
        const auto folder = orvo::test::makeTempDir("locked");
        if (named)
            std::ofstream(folder / FolderLock::fileName) << getpid() << " " << g_get_host_name() << "\n";
        // util-linux's flock(1) locks the folder, then says so and waits.
        const std::string script = "echo held; exec sleep " + std::to_string(orvo::test::patience.count());
        const char* argv[] = {"flock", "--close", folder.c_str(), "sh", "-c", script.c_str(), nullptr};
        GPid pid = 0;
        int out = -1;
        GError* error = nullptr;
        ASSERT_TRUE(g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), nullptr,
                                             static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                                             // In a group of its own, ended whole.
                                             [](gpointer) { setpgid(0, 0); }, nullptr, &pid, nullptr, &out,
                                             nullptr, &error))
            << error->message;
        char said[5] = {};
        ASSERT_EQ(read(out, said, 4), 4);
        close(out);
        EXPECT_STREQ(said, "held");

        FolderLock lock(folder);
        EXPECT_FALSE(lock.held());
        EXPECT_TRUE(lock.takenByAnother());
        ASSERT_TRUE(lock.holder());
        EXPECT_EQ(lock.holder()->pid, pid);
        EXPECT_FALSE(lock.holder()->orvo);
        kill(-pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        g_spawn_close_pid(pid);
    }
}

// A lock that can't be tried at all is neither held nor taken, and says why.
TEST(FolderLock, ALockThatCantBeTriedSaysWhy) {
    const auto folder = orvo::test::makeTempDir("unlockable");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // No descriptor left to open the folder or the file with.
        const int lowest = open("/dev/null", O_RDONLY);
        close(lowest);
        const rlimit none{static_cast<rlim_t>(lowest), static_cast<rlim_t>(lowest)};
        setrlimit(RLIMIT_NOFILE, &none);
        FolderLock lock(folder);
        _exit(!lock.held() && !lock.takenByAnother() && lock.error() == EMFILE ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}
