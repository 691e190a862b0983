#include "platform/PrivateFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include <glib.h>

namespace orvo {

PrivateFolder::PrivateFolder(const std::string& prefix) {
    // g_dir_make_tmp creates the folder with mode 0700 and fails rather
    // than reuse a folder that already stands under that name.
    const std::string pattern = prefix + "XXXXXX";
    if (gchar* made = g_dir_make_tmp(pattern.c_str(), nullptr)) {
        path_ = made;
        g_free(made);
        // The system lets the lock go with the process, however it ends.
        lock_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        if (lock_ >= 0)
            ::flock(lock_, LOCK_EX | LOCK_NB);
    }
}

bool PrivateFolder::inUse(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

PrivateFolder::~PrivateFolder() {
    if (path_.empty())
        return;
    if (lock_ >= 0)
        ::close(lock_);
    // remove_all does not follow links out of the folder.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace orvo
