#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace orvo {

// One process's claim on a folder of stored data, so that two copies of the
// program that can't find each other (two desktop sessions, a remote login)
// never both write there. The claim is a lock on the folder itself, which is
// always there whatever stands in it, and one on the file that names the
// holder, where that file can be opened: a shared network folder locks only
// the file, and its server keeps that lock, so a claim from another computer
// holds. The system lets both go when the process ends however it ends, so a
// claim left by a process that is gone is never in the way. The file names
// the holder (process id and host) for the message that tells the second
// copy who has the folder.
class FolderLock {
  public:
    struct Holder {
        long pid = 0;
        std::string host;
        // Whether the holder is this program: on this computer, a process of
        // the same executable or name; on another, taken on the file's word.
        bool orvo = false;
    };

    static constexpr const char* fileName = "lock";

    // Tries to take the folder, making it when it is missing.
    explicit FolderLock(const std::filesystem::path& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool held() const { return folder_ >= 0 || file_ >= 0; }
    // Another running process has the folder: who it is, when it can be
    // named. False when the lock could not be tried at all.
    bool takenByAnother() const { return taken_; }
    const std::optional<Holder>& holder() const { return holder_; }
    // Neither held nor taken: the system's error that kept the lock from
    // being tried.
    int error() const { return error_; }

  private:
    int folder_ = -1;
    int file_ = -1;
    bool taken_ = false;
    int error_ = 0;
    std::optional<Holder> holder_;
};

}  // namespace orvo
