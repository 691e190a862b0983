#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace orvo {

// The folder the running copy of Orvo was unpacked into from a release
// archive ("<folder>/bin/orvo" beside "<folder>/orvo-release"), and the file
// operations that replace it with a staged copy.
//
// Only a copy that owns its folder updates itself: one installed by a
// package manager, by `cmake --install` into a shared prefix, or inside a
// Flatpak or Snap sandbox never carries the marker or isn't the user's.
class Installation {
  public:
    // The marker file that only release archives ship, at the top of the folder.
    static constexpr const char* markerName = "orvo-release";
    static constexpr const char* binaryPath = "bin/orvo";

    // The two renames a swap is made of, replaceable so that tests can make
    // either fail. Each returns 0 or sets errno and returns -1.
    struct FileOps {
        std::function<int(const std::filesystem::path&, const std::filesystem::path&)> exchange;
        std::function<int(const std::filesystem::path&, const std::filesystem::path&)> rename;
        static FileOps system();
    };

    explicit Installation(std::filesystem::path folder, FileOps ops = FileOps::system());

    // The folder of the running program: the one above the folder that holds
    // the executable.
    static std::filesystem::path running();

    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path binary() const { return folder_ / binaryPath; }

    // Whether this copy may replace itself: a real folder (not a link) owned
    // by the user and writable, in a writable folder of the user's, holding
    // the release marker, outside any sandbox.
    bool canUpdateItself() const;

    // A new private folder (mode 0700) beside the installation, on the same
    // file system, for one staging; nothing when it can't be made. Folders
    // left by earlier stagings are removed first.
    std::optional<std::filesystem::path> makeStagingFolder() const;

    // Whether a staged folder holds a release: the marker as a regular file
    // and an executable regular `bin/orvo`, neither of them a link.
    static bool isValidApp(const std::filesystem::path& staged);

    // Puts `staged` in the installation's place: one atomic exchange where
    // the file system has it, else the installation is renamed aside into
    // `stagingFolder` and put back if the staged copy can't follow. On
    // success the previous copy lies at `staged` (or in `stagingFolder`) for
    // the caller to delete with the staging folder; on failure the
    // installation is where it was and the error says why.
    std::optional<std::string> swapIn(const std::filesystem::path& staged,
                                      const std::filesystem::path& stagingFolder) const;

    // Deletes a staging folder and everything in it, without following links.
    static void remove(const std::filesystem::path& stagingFolder);

  private:
    static constexpr const char* stagingPrefix = ".orvo-update-";

    std::filesystem::path folder_;
    FileOps ops_;
};

}  // namespace orvo
