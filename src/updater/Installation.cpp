/*
 * Decides whether the running copy may replace itself, and does the replacing through renames
 * beside the installation. An update asks canUpdateItself(), unpacks into the folder from
 * makeStagingFolder(), checks the result with isValidApp() and hands it to swapIn(). The object
 * keeps only the folder and the two rename operations; everything else is read from the disk at
 * each call.
 */
#include "updater/Installation.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include <glib.h>

namespace orvo {

namespace {

// lstat() reports a link as a link, so a link to a folder fails the folder test. Write and search
// permission are both needed to rename entries inside.
bool isOwnedRealFolder(const std::filesystem::path& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid() &&
           access(path.c_str(), W_OK | X_OK) == 0;
}

bool isRegularFile(const std::filesystem::path& path, bool executable) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    return !executable || (info.st_mode & S_IXUSR) != 0;
}

bool insideSandbox() {
    return std::getenv("FLATPAK_ID") || std::getenv("SNAP") ||
           g_file_test("/.flatpak-info", G_FILE_TEST_EXISTS);
}

}  // namespace

Installation::FileOps Installation::FileOps::system() {
    return FileOps{
        [](const std::filesystem::path& from, const std::filesystem::path& to) {
            return static_cast<int>(
                syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE));
        },
        [](const std::filesystem::path& from, const std::filesystem::path& to) {
            return ::rename(from.c_str(), to.c_str());
        },
    };
}

Installation::Installation(std::filesystem::path folder, FileOps ops)
    : folder_(std::move(folder)), ops_(std::move(ops)) {}

std::filesystem::path Installation::running() {
    // For "/opt/app/bin/orvo" this gives "/opt/app". A failed read gives an empty path, which
    // canUpdateItself() refuses.
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    return executable.parent_path().parent_path();
}

bool Installation::canUpdateItself() const {
    if (folder_.empty() || !folder_.is_absolute() || insideSandbox())
        return false;
    // The parent is held to the same test because the staging folder is made there and the swap
    // renames entries in it.
    return isOwnedRealFolder(folder_) && isOwnedRealFolder(folder_.parent_path()) &&
           isRegularFile(folder_ / markerName, false) && isRegularFile(binary(), true);
}

std::optional<std::filesystem::path> Installation::makeStagingFolder() const {
    const auto parent = folder_.parent_path();
    std::error_code error;
    // Every folder with the prefix goes, so a second call also deletes a staging still in
    // progress.
    for (const auto& entry : std::filesystem::directory_iterator(parent, error)) {
        const auto name = entry.path().filename().string();
        if (name.rfind(stagingPrefix, 0) == 0 && entry.is_directory(error) && !entry.is_symlink(error))
            remove(entry.path());
    }
    // The template's X characters are replaced in place, so afterwards `pattern` is the path of
    // the new folder.
    std::string pattern = (parent / (std::string(stagingPrefix) + "XXXXXX")).string();
    if (!g_mkdtemp_full(pattern.data(), 0700))
        return std::nullopt;
    return std::filesystem::path(pattern);
}

bool Installation::isValidApp(const std::filesystem::path& staged) {
    struct stat info {};
    if (lstat(staged.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    // `bin` is checked by itself because the later lstat() on "bin/orvo" would follow a linked
    // `bin`.
    struct stat bin {};
    if (lstat((staged / "bin").c_str(), &bin) != 0 || !S_ISDIR(bin.st_mode))
        return false;
    return isRegularFile(staged / markerName, false) && isRegularFile(staged / binaryPath, true);
}

std::optional<std::string> Installation::swapIn(const std::filesystem::path& staged,
                                                const std::filesystem::path& stagingFolder) const {
    if (ops_.exchange(staged, folder_) == 0)
        return std::nullopt;
    // Saved at once, since later calls may overwrite errno.
    const int exchangeError = errno;
    // Only a file system or kernel without the exchange falls back to two
    // renames; any other failure means the swap can't be made at all.
    if (exchangeError != EINVAL && exchangeError != ENOSYS && exchangeError != ENOTSUP)
        return std::string(std::strerror(exchangeError));

    // The old copy has to move first: a rename can't replace a folder that isn't empty. Between
    // the two renames nothing stands at the installation's path.
    const auto aside = stagingFolder / "previous";
    if (ops_.rename(folder_, aside) != 0)
        return std::string(std::strerror(errno));
    if (ops_.rename(staged, folder_) != 0) {
        const int moveError = errno;
        if (ops_.rename(aside, folder_) != 0)
            return std::string(std::strerror(moveError)) + "; the previous copy is at " + aside.string();
        return std::string(std::strerror(moveError));
    }
    return std::nullopt;
}

void Installation::remove(const std::filesystem::path& stagingFolder) {
    std::error_code error;
    // Links inside are removed as links; what they point to stays.
    std::filesystem::remove_all(stagingFolder, error);
}

}  // namespace orvo
