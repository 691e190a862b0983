#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/Profile.h"
#include "library/BrowserImporter.h"
#include "platform/BackgroundJob.h"
#include "platform/Published.h"
#include "platform/WeakToken.h"

namespace orvo {

// The state of one import window's view: the browsers found, the one
// picked, what to bring, and the line that says what a read or a file
// brought. The scan for browsers, the reads of their files and of exported
// files all run on workers: other programs' files may be of any size or
// kind, and the window must answer meanwhile. Reads are never cancelled:
// one still stores what it read into its profile when the view that started
// it has gone, unless that profile has been deleted meanwhile.
class ImportModel {
  public:
    // Starts the scan for browsers; when it ends, the first one whose files
    // can be read is picked.
    explicit ImportModel(Profile profile);
    ImportModel(const ImportModel&) = delete;
    ImportModel& operator=(const ImportModel&) = delete;

    const Profile& profile() const { return profile_; }

    // The scan for browsers has not ended yet.
    Published<bool> scanning{true};
    Published<std::vector<BrowserImporter::Source>> sources;
    Published<std::optional<BrowserImporter::Source>> picked;
    Published<bool> bookmarks{true};
    Published<bool> history{true};
    // A read started here (of a browser or of a file) has not finished yet.
    Published<bool> working{false};
    // The result line; none hides it.
    Published<std::optional<std::string>> message;
    // The message says that files could not be read.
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
    // Reads an exported bookmarks file on a worker, then adds its bookmarks.
    void importFile(const std::filesystem::path& file);

    // The result line after a read that was not refused.
    static std::string resultMessage(const std::string& name,
                                     bool bookmarks,
                                     bool history,
                                     std::size_t bookmarksAdded,
                                     std::size_t visitsAdded);
    // The line after a blocked read, naming its cause.
    static std::string blockedMessage(const std::string& name,
                                      BrowserImporter::Result::Block why = BrowserImporter::Result::Block::refused);
    static std::string fileMessage(std::size_t bookmarksAdded);
    // The result line after a read of which a part could not be read: what
    // the rest brought, then what could not be read.
    static std::string damagedMessage(const std::string& name,
                                      bool bookmarks,
                                      bool history,
                                      const BrowserImporter::Result& result,
                                      std::size_t bookmarksAdded,
                                      std::size_t visitsAdded);
    // An exported file that could not be read, by its name.
    static std::string unreadableFileMessage(const std::filesystem::path& file);
    // Browsers whose list of profiles could not be read, by their names.
    static std::string unreadableProfilesMessage(const std::vector<std::string>& names);

    // Whether the profile is still one of the profiles: a deleted profile's
    // keys would be made again by a store and never removed.
    static bool stillExists(const Profile& profile);

    // Reads started by any view that have not delivered yet, for tests.
    static std::size_t readsRunning();

  private:
    // An import of any view ended: it shows its line in its view, if that
    // is still there; an empty text shows nothing.
    static void ended(const Weak<ImportModel>& view, std::string text, bool refused);
    void finish(std::string text, bool refused);
    void readStarted();

    Profile profile_;
    BackgroundJob scan_;
    // Reads started here that have not finished.
    int readsUnderWay_ = 0;
    WeakToken<ImportModel> life_{this};
};

}  // namespace orvo
