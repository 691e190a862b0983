#include "platform/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <glib.h>

#include "platform/RegularFile.h"

namespace orvo {
namespace {

// 0 when the lock is taken, else the system's error: EWOULDBLOCK while
// another holds it.
int claim(int fd) {
    if (fd < 0)
        return EBADF;
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
}

// The process on this computer that holds a lock on the file open at `fd`,
// as the system lists them; 0 when none is listed (a lock a file server
// keeps for another computer, say).
long lockerOf(int fd) {
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0)
        return 0;
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        // "1: FLOCK  ADVISORY  WRITE 4242 fe:00:1093 0 EOF"
        std::istringstream words(line);
        std::string number, kind, mode, access, device;
        long pid = 0;
        if (!(words >> number >> kind) || kind == "->")
            continue;
        if (words >> mode >> access >> pid >> device && pid > 0) {
            // The device's numbers may be written with leading zeros.
            unsigned long high = 0, low = 0, inode = 0;
            if (std::sscanf(device.c_str(), "%lx:%lx:%lu", &high, &low, &inode) == 3 && high == major(info.st_dev) &&
                low == minor(info.st_dev) && inode == info.st_ino)
                return pid;
        }
    }
    return 0;
}

std::string firstLine(const std::string& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// Whether process `pid` runs this program: the same executable, or one of
// the same name (another installation of it).
bool runsThisProgram(long pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    struct stat theirs {}, ours {};
    if (::stat((proc + "/exe").c_str(), &theirs) == 0 && ::stat("/proc/self/exe", &ours) == 0 &&
        theirs.st_dev == ours.st_dev && theirs.st_ino == ours.st_ino)
        return true;
    const std::string name = firstLine(proc + "/comm");
    return !name.empty() && name == firstLine("/proc/self/comm");
}

}  // namespace

FolderLock::FolderLock(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // The folder is locked as it is: whatever stands at the file's name (a
    // folder, a link, a file that can't be written) can't keep it free.
    folder_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
    const int folderClaim = folder_ >= 0 ? claim(folder_) : errno;
    const auto file = folder / fileName;
    // Without waiting on whatever stands there, and only a plain file.
    file_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
    struct stat info {};
    if (file_ >= 0 && (::fstat(file_, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(file_);
        file_ = -1;
    }
    const int fileClaim = claim(file_);
    taken_ = folderClaim == EWOULDBLOCK || fileClaim == EWOULDBLOCK;
    if (taken_) {
        // The system's own list names a holder on this computer, whether or
        // not it wrote the file; the file names one on another computer.
        if (const long pid = lockerOf(folderClaim == EWOULDBLOCK ? folder_ : file_)) {
            holder_ = Holder{pid, g_get_host_name(), runsThisProgram(pid)};
        } else {
            const auto named = RegularFile::read(file, 4096);
            std::istringstream words(named.bytes);
            Holder holder;
            // Here, only a copy of this program that is still running is
            // named: the process the file names may be long gone.
            if (words >> holder.pid >> holder.host &&
                (holder.host != g_get_host_name() || runsThisProgram(holder.pid)))
                holder_ = Holder{holder.pid, holder.host, true};
        }
    }
    if (taken_ || (folderClaim != 0 && fileClaim != 0)) {
        error_ = taken_ ? 0 : folderClaim;
        for (int* fd : {&folder_, &file_}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
        return;
    }
    // Only a lock that was taken is kept.
    for (auto [fd, code] : {std::pair{&folder_, folderClaim}, std::pair{&file_, fileClaim}}) {
        if (code != 0 && *fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
    if (file_ < 0)
        return;
    const std::string line = std::to_string(::getpid()) + " " + g_get_host_name() + "\n";
    if (::ftruncate(file_, 0) == 0)
        static_cast<void>(::pwrite(file_, line.data(), line.size(), 0));
}

FolderLock::~FolderLock() {
    // Closing the files lets the locks go; the file stays, for the next one.
    for (int fd : {folder_, file_})
        if (fd >= 0)
            ::close(fd);
}

}  // namespace orvo
