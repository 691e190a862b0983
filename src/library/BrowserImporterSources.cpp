/*
 * Finds which other browsers have profiles on this computer and which profile folder of each to
 * read. scan() walks the table from knownBrowsers() and turns each browser's root folders into
 * candidate profile folders, by listing the folder for the Chromium family and by reading
 * "profiles.ini" for the Firefox family. It hands these to newestProfile(), which picks one by
 * file times. Candidates are guesses and need not exist, since those without a required file are
 * dropped there. desktopIDs() stands apart: it looks up desktop entry names by the same browser
 * ids.
 */
#include <array>
#include <string>
#include <unordered_map>

#include <glib.h>

#include "library/BrowserImporter.h"
#include "platform/RegularFile.h"

namespace orvo {

namespace {

namespace fs = std::filesystem;

// One browser and the places where its packages keep their profiles: the
// distribution's package under the configuration folder, a Flatpak under
// ~/.var/app and a Snap under ~/snap.
struct Browser {
    // A literal, copied into the std::string of a Source when the browser is found. It is also a
    // key of the table in desktopIDs(), where an id without an entry yields an empty list.
    const char* id;
    const char* name;
    const char* host;
    BrowserImporter::Kind kind;
    std::vector<fs::path> roots;
};

// Builds the table afresh on each call. Its order is the order of both lists in a Scan, and the
// order of a browser's roots decides ties in newestProfile().
std::vector<Browser> knownBrowsers() {
    const fs::path home = g_get_home_dir();
    // GLib takes this from XDG_CONFIG_HOME and falls back to ~/.config, so Chrome's first root is
    // then ~/.config/google-chrome.
    const fs::path config = g_get_user_config_dir();
    const fs::path flatpak = home / ".var/app";
    const fs::path snap = home / "snap";
    using K = BrowserImporter::Kind;
    return {
        {"chrome",
         "Chrome",
         "www.google.com/chrome",
         K::chromium,
         {config / "google-chrome", flatpak / "com.google.Chrome/config/google-chrome"}},
        {"chromium",
         "Chromium",
         "www.chromium.org",
         K::chromium,
         {config / "chromium", flatpak / "org.chromium.Chromium/config/chromium",
          snap / "chromium/common/chromium"}},
        {"brave",
         "Brave",
         "brave.com",
         K::chromium,
         {config / "BraveSoftware/Brave-Browser",
          flatpak / "com.brave.Browser/config/BraveSoftware/Brave-Browser",
          snap / "brave/current/.config/BraveSoftware/Brave-Browser"}},
        {"edge",
         "Edge",
         "www.microsoft.com/edge",
         K::chromium,
         {config / "microsoft-edge", flatpak / "com.microsoft.Edge/config/microsoft-edge"}},
        {"vivaldi",
         "Vivaldi",
         "vivaldi.com",
         K::chromium,
         {config / "vivaldi", flatpak / "com.vivaldi.Vivaldi/config/vivaldi",
          snap / "vivaldi/current/.config/vivaldi"}},
        {"opera",
         "Opera",
         "www.opera.com",
         K::chromium,
         {config / "opera", flatpak / "com.opera.Opera/config/opera", snap / "opera/current/.config/opera"}},
        {"firefox",
         "Firefox",
         "www.mozilla.org/firefox",
         K::firefox,
         {home / ".mozilla/firefox", config / "mozilla/firefox",
          flatpak / "org.mozilla.firefox/.mozilla/firefox",
          flatpak / "org.mozilla.firefox/config/mozilla/firefox", snap / "firefox/common/.mozilla/firefox"}},
        {"librewolf",
         "LibreWolf",
         "librewolf.net",
         K::firefox,
         {home / ".librewolf", flatpak / "io.gitlab.librewolf-community/.librewolf"}},
    };
}

// A Chromium-family browser folder's profiles: every entry of the folder,
// then "Default" and "Profile 1" to "Profile 12" by name, then the folder
// itself, where some browsers keep their one profile.
void addChromiumCandidates(const fs::path& root, std::vector<fs::path>& candidates) {
    std::error_code error;
    // A root that is missing or can't be listed sets the error and skips the loop; a failure
    // midway ends it and keeps the entries so far. Plain files are added too, but nothing can lie
    // beneath them, so newestProfile() passes over them.
    for (fs::directory_iterator entry(root, error), end; !error && entry != end; entry.increment(error))
        candidates.push_back(entry->path());
    // Adding these by name still reaches profiles in a folder that may be entered but not listed.
    // Repeats of listed entries change nothing, because an equal date does not replace an earlier
    // candidate.
    candidates.push_back(root / "Default");
    for (int number = 1; number <= 12; ++number)
        candidates.push_back(root / ("Profile " + std::to_string(number)));
    candidates.push_back(root);
}

// A Firefox-family folder's profiles, as its "profiles.ini" lists them.
// False when that file is there but could not be read.
bool addFirefoxCandidates(const fs::path& root, std::vector<fs::path>& candidates) {
    const auto contents = RegularFile::read(root / "profiles.ini", BrowserImporter::profilesFileLimit);
    // No list is not a failure: this package of the browser may simply not be installed.
    if (contents.outcome == RegularFile::Outcome::missing)
        return true;
    if (contents.outcome != RegularFile::Outcome::read)
        return false;
    GKeyFile* file = g_key_file_new();
    const bool loaded = g_key_file_load_from_data(file, contents.bytes.data(), contents.bytes.size(),
                                                  G_KEY_FILE_NONE, nullptr);
    if (loaded) {
        gsize count = 0;
        gchar** groups = g_key_file_get_groups(file, &count);
        for (gsize i = 0; i < count; ++i) {
            // Other groups, such as "General", describe no profile.
            if (!g_str_has_prefix(groups[i], "Profile"))
                continue;
            gchar* path = g_key_file_get_string(file, groups[i], "Path", nullptr);
            if (!path)
                continue;
            GError* missing = nullptr;
            // The error is set when the key is absent and also when its value is no boolean; both
            // count as relative. Under the root ~/.mozilla/firefox, Path=ab.default with
            // IsRelative=1 gives ~/.mozilla/firefox/ab.default, while IsRelative=0 uses the path
            // as written.
            const gboolean relative = g_key_file_get_boolean(file, groups[i], "IsRelative", &missing);
            // Firefox writes IsRelative=1 for its own profiles; a path
            // without the key is taken as relative, as Firefox takes it.
            candidates.push_back(relative || missing ? root / path : fs::path(path));
            g_clear_error(&missing);
            g_free(path);
        }
        g_strfreev(groups);
    }
    g_key_file_free(file);
    return loaded;
}

}  // namespace

// Dates each candidate by the latest write among its required files and keeps the greatest date.
// With files written at 100 and 300 in one profile and at 200 in the next, the first wins with
// 300.
std::optional<fs::path> BrowserImporter::newestProfile(const std::vector<fs::path>& candidates,
                                                       const std::vector<std::string>& required) {
    std::optional<fs::path> best;
    fs::file_time_type bestDate;
    for (const auto& candidate : candidates) {
        bool qualifies = false;
        // The lowest time stands in when no date can be read: such a profile still qualifies, but
        // loses to one with a readable date.
        auto date = fs::file_time_type::min();
        for (const auto& name : required) {
            std::error_code error;
            const auto file = candidate / name;
            if (!fs::exists(file, error))
                continue;
            qualifies = true;
            const auto written = fs::last_write_time(file, error);
            if (!error && written > date)
                date = written;
        }
        // The test of best comes first because bestDate means nothing until a candidate has been
        // kept.
        if (qualifies && (!best || date > bestDate)) {
            best = candidate;
            bestDate = date;
        }
    }
    return best;
}

BrowserImporter::Scan BrowserImporter::scan() {
    Scan scan;
    auto& found = scan.sources;
    for (const auto& browser : knownBrowsers()) {
        std::vector<fs::path> candidates;
        // One unreadable list is enough to clear this for good. The call below stands to the left
        // of && so that the remaining roots are still read after a failure.
        bool readable = true;
        for (const auto& root : browser.roots) {
            if (browser.kind == Kind::chromium)
                addChromiumCandidates(root, candidates);
            else
                readable = addFirefoxCandidates(root, candidates) && readable;
        }
        // A browser can land in both lists: a bad "profiles.ini" under one root does not keep a
        // profile from another root from being used.
        if (!readable)
            scan.unreadable.push_back(browser.name);
        // Either Chromium file is enough to qualify, so a profile with history but no bookmarks
        // file still counts.
        const std::vector<std::string> required = browser.kind == Kind::chromium
                                                      ? std::vector<std::string>{"Bookmarks", "History"}
                                                      : std::vector<std::string>{"places.sqlite"};
        if (auto folder = newestProfile(candidates, required))
            found.push_back(
                {browser.id, browser.name, browser.host, browser.kind, std::move(*folder), false});
    }
    return scan;
}

std::vector<std::string> BrowserImporter::desktopIDs(std::string_view id) {
    // Built on the first call and shared afterwards. The keys are views of literals, so they stay
    // valid as long as the table does.
    static const std::unordered_map<std::string_view, std::vector<std::string>> table{
        {"chrome", {"google-chrome.desktop", "com.google.Chrome.desktop"}},
        {"chromium",
         {"chromium.desktop", "chromium-browser.desktop", "org.chromium.Chromium.desktop",
          "chromium_chromium.desktop"}},
        {"brave", {"brave-browser.desktop", "com.brave.Browser.desktop", "brave_brave.desktop"}},
        {"edge", {"microsoft-edge.desktop", "com.microsoft.Edge.desktop"}},
        {"vivaldi",
         {"vivaldi-stable.desktop", "com.vivaldi.Vivaldi.desktop", "vivaldi_vivaldi-stable.desktop"}},
        {"opera", {"opera.desktop", "com.opera.Opera.desktop", "opera_opera.desktop"}},
        {"firefox",
         {"firefox.desktop", "firefox-esr.desktop", "org.mozilla.firefox.desktop",
          "firefox_firefox.desktop"}},
        {"librewolf", {"librewolf.desktop", "io.gitlab.librewolf-community.desktop"}},
    };
    // The caller gets its own copy of the list, empty for an unknown id.
    const auto entry = table.find(id);
    return entry == table.end() ? std::vector<std::string>{} : entry->second;
}

}  // namespace orvo
