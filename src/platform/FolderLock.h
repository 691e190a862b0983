#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace orvo {

// One process's claim on a folder of stored data, so that two copies of the
// program that can't find each other (two desktop sessions, a remote login)
// never both write there. The claim is a lock on an open file in the folder,
// which the system lets go when the process ends however it ends, so a claim
// left by a process that is gone is never in the way; on a shared network
// folder the file server keeps it, so a claim from another computer holds.
// The file names the holder (process id and host) for the message that
// tells the second copy who has the folder.
class FolderLock {
  public:
    struct Holder {
        long pid = 0;
        std::string host;
    };

    static constexpr const char* fileName = "lock";

    // Tries to take the folder, making it when it is missing.
    explicit FolderLock(const std::filesystem::path& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool held() const { return fd_ >= 0; }
    // Another running process has the folder: whom the file names, when it
    // names one. False when the lock could not be tried at all (a folder
    // that can't be written, say), where nothing can be written anyway.
    bool takenByAnother() const { return taken_; }
    const std::optional<Holder>& holder() const { return holder_; }

  private:
    int fd_ = -1;
    bool taken_ = false;
    std::optional<Holder> holder_;
};

}  // namespace orvo
