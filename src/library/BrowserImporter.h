#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/BrowserStore.h"
#include "platform/Url.h"

namespace orvo {

// Reads bookmarks and recent history out of the other browsers on this
// computer, and bookmarks out of an exported bookmarks file. It keeps no
// state: every operation is static, and only reads other programs' files.
class BrowserImporter {
  public:
    BrowserImporter() = delete;

    // The family of a browser's profile files.
    enum class Kind { chromium, firefox };
    static std::string_view rawValue(Kind kind);
    static std::optional<Kind> kind(std::string_view raw);

    // One browser found on this computer, with the profile folder to read.
    struct Source {
        // "chrome", "chromium", "brave", "edge", "vivaldi", "opera",
        // "firefox" or "librewolf".
        std::string id;
        std::string name;
        // The browser's web site, without scheme; only carried along.
        std::string host;
        Kind kind = Kind::chromium;
        std::filesystem::path folder;
        // Whether the files are known to be out of reach before a read; no
        // browser on this system keeps them so, so it is always false.
        bool needsAccess = false;

        bool operator==(const Source&) const = default;
    };

    using Pair = std::pair<Url, std::string>;

    // What one read brought.
    struct Result {
        std::vector<Pair> bookmarks;
        std::vector<BrowserStore::Visit> visits;
        // The browser's history file is there but could not be read; the
        // two lists are then empty.
        bool blocked = false;
        // Why, as the user can act on it: this account may not read it, it
        // is not a plain file (a pipe, a folder, a device), or it is empty.
        enum class Block { refused, notAFile, empty };
        Block blockedBy = Block::refused;
        // The bookmarks, or the history, were asked for and are there, but
        // could not be read whole: damaged, too large, or not a plain file.
        // Its list is then empty.
        bool bookmarksUnreadable = false;
        bool historyUnreadable = false;
    };

    // What a scan of the disk found.
    struct Scan {
        std::vector<Source> sources;
        // The names of the browsers whose list of profiles is there but
        // could not be read, in the order the browsers are looked for.
        std::vector<std::string> unreadable;
    };

    // The largest files read, each far larger than any the browsers write:
    // a list of profiles, a Chromium-family "Bookmarks" file and an
    // exported bookmarks file (which may carry every site's icon).
    static constexpr std::uintmax_t profilesFileLimit = 1u << 20;
    static constexpr std::uintmax_t bookmarksFileLimit = 32u << 20;
    static constexpr std::uintmax_t exportedFileLimit = 64u << 20;

    // The browsers found now, each once, with its most recently used
    // profile among all the places its packages keep profiles. Scans the
    // disk on every call: run it on a worker.
    static Scan scan();
    static std::vector<Source> sources() { return scan().sources; }

    // The desktop entries a browser's packages install, most usual first,
    // for its icon.
    static std::vector<std::string> desktopIDs(std::string_view id);

    // Reads the source's bookmarks and the history of the last thirty days,
    // as asked. Slow (file copies and database reads): run it on a worker.
    static Result read(const Source& source, bool bookmarks, bool history);
    // The same, with the history cut off thirty days before `now`.
    static Result read(const Source& source,
                       bool bookmarks,
                       bool history,
                       std::chrono::system_clock::time_point now);

    // The anchors of an exported bookmarks file, in file order; none when
    // the file can't be read whole as UTF-8 text (see exportedFileLimit).
    static std::optional<std::vector<Pair>> readHTML(const std::filesystem::path& file);

    // The text as a URL when it parses and its scheme is http or https.
    static std::optional<Url> web(std::string_view text);

    // Each bookmark of a Chromium-family "Bookmarks" file, folders walked
    // depth first, a folder before what it holds; no bookmarks when there
    // is no such file, and none at all when the file is there but can't be
    // read or isn't a bookmarks file (see bookmarksFileLimit).
    static std::optional<std::vector<Pair>> chromiumBookmarks(const std::filesystem::path& file);

    // A time of the browser's history, in microseconds since its epoch, as
    // a date; none when the value lies beyond what a date can hold.
    static std::optional<std::chrono::system_clock::time_point> historyDate(Kind kind, std::int64_t value);
    // The moment as a time of the browser's history, truncated toward zero.
    static std::int64_t historyTime(Kind kind, std::chrono::system_clock::time_point moment);

    // The profile whose required files changed last among the candidates
    // that hold at least one of them; earlier candidates win ties.
    static std::optional<std::filesystem::path> newestProfile(
        const std::vector<std::filesystem::path>& candidates,
        const std::vector<std::string>& required);
};

}  // namespace orvo
