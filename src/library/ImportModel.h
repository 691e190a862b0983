#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/Profile.h"
#include "library/BrowserImporter.h"
#include "platform/Published.h"
#include "platform/WeakToken.h"

namespace orvo {

// The state of one import window's view: the browsers found, the one
// picked, what to bring, and the line that says what a read or a file
// brought. Reads run on a worker and are never cancelled: one still stores
// what it read into its profile when the view that started it has gone,
// unless that profile has been deleted meanwhile.
class ImportModel {
  public:
    // Scans for browsers and picks the first one whose files can be read.
    explicit ImportModel(Profile profile);
    ImportModel(const ImportModel&) = delete;
    ImportModel& operator=(const ImportModel&) = delete;

    const Profile& profile() const { return profile_; }

    Published<std::vector<BrowserImporter::Source>> sources;
    Published<std::optional<BrowserImporter::Source>> picked;
    Published<bool> bookmarks{true};
    Published<bool> history{true};
    // A read started here has not finished yet.
    Published<bool> working{false};
    // The result line; none hides it.
    Published<std::optional<std::string>> message;
    // The message says the browser's files could not be read.
    Published<bool> blocked{false};

    // Picks a browser and hides the result line.
    void pick(const BrowserImporter::Source& source);
    // Whether "Import" can start a read now.
    bool canImport() const;
    // "Importing…", "Import" or "Import from <name>".
    std::string importTitle() const;
    // The sentence under the heading.
    std::string leadText() const;

    // Reads the picked browser on a worker, then stores what it brought.
    void run();
    // Adds the bookmarks of an exported bookmarks file, on this thread.
    void importFile(const std::filesystem::path& file);

    // The result line after a read that was not refused.
    static std::string resultMessage(const std::string& name,
                                     bool bookmarks,
                                     bool history,
                                     std::size_t bookmarksAdded,
                                     std::size_t visitsAdded);
    static std::string blockedMessage(const std::string& name);
    static std::string fileMessage(std::size_t bookmarksAdded);

    // Whether the profile is still one of the profiles: a deleted profile's
    // keys would be made again by a store and never removed.
    static bool stillExists(const Profile& profile);

    // Reads started by any view that have not delivered yet, for tests.
    static std::size_t readsRunning();

  private:
    void finish(std::string text, bool refused);

    Profile profile_;
    WeakToken<ImportModel> life_{this};
};

}  // namespace orvo
