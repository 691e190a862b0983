#pragma once

#include <filesystem>
#include <string>

namespace orvo {

// A folder of our own in the user's temporary directory, readable only by
// this account (mode 0700, made with an unguessable name so nobody else can
// have made it first), and removed with everything in it when the value
// goes, on every road out of the code that made it. While it stands, the
// folder is locked: inUse() tells a folder whose maker still runs from one
// left by a process that is gone, whatever its name or time says.
class PrivateFolder {
  public:
    // Makes "<prefix>XXXXXX" in the temporary directory; made() tells
    // whether that worked.
    explicit PrivateFolder(const std::string& prefix);
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    bool made() const { return !path_.empty(); }
    // Empty when the folder could not be made.
    const std::filesystem::path& path() const { return path_; }

    // Whether a running process holds the folder as its PrivateFolder.
    static bool inUse(const std::filesystem::path& folder);

  private:
    std::filesystem::path path_;
    int lock_ = -1;
};

}  // namespace orvo
