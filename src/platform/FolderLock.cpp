#include "platform/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

#include <glib.h>

#include "platform/RegularFile.h"

namespace orvo {

FolderLock::FolderLock(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const auto file = folder / fileName;
    // Without waiting on whatever stands there, and only a plain file.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
    if (fd < 0)
        return;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        taken_ = errno == EWOULDBLOCK;
        ::close(fd);
        if (taken_) {
            const auto named = RegularFile::read(file, 4096);
            std::istringstream words(named.bytes);
            Holder holder;
            if (words >> holder.pid >> holder.host)
                holder_ = std::move(holder);
        }
        return;
    }
    fd_ = fd;
    const std::string line = std::to_string(::getpid()) + " " + g_get_host_name() + "\n";
    if (::ftruncate(fd_, 0) == 0)
        static_cast<void>(::pwrite(fd_, line.data(), line.size(), 0));
}

FolderLock::~FolderLock() {
    // Closing the file lets the lock go; the file stays, for the next one.
    if (fd_ >= 0)
        ::close(fd_);
}

}  // namespace orvo
