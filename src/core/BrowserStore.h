#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sigc++/sigc++.h>

#include "core/LibrarySection.h"
#include "core/Profile.h"
#include "core/ReaderArticle.h"
#include "core/WebViewConfiguration.h"
#include "platform/Color.h"
#include "platform/Published.h"
#include "platform/Records.h"
#include "platform/Url.h"
#include "platform/Uuid.h"
#include "platform/WeakToken.h"

namespace orvo {

class BookmarkStore;
class BrowserTab;
class Defaults;
class SitePermissions;

// The model of one browser window: its tabs in order, the selection, the
// side-by-side pair, tab groups, the shelf, visits, recently closed tabs and
// the reader article. Every rule about them lives here; views observe the
// published fields and call the operations. Main thread only.
//
// Invariants after every operation: at least one tab; pinned tabs first;
// `activeID` names a tab; `split` is empty or two distinct tab ids.
class BrowserStore : public sigc::trackable {
  public:
    using Clock = std::chrono::system_clock;
    using TabPtr = std::shared_ptr<BrowserTab>;

    struct Visit {
        Uuid id;
        Url url;
        std::string title;
        Clock::time_point date;

        bool operator==(const Visit&) const = default;
        Records::Json toJson() const;
        static std::optional<Visit> fromJson(const nlohmann::json& json);
    };

    // Kept in memory only.
    struct ClosedTab {
        Uuid id;
        Url url;
        std::string title;
        Clock::time_point date;

        bool operator==(const ClosedTab&) const = default;
    };

    struct Parked {
        Uuid id;
        Url url;
        std::string title;

        bool operator==(const Parked&) const = default;
        Records::Json toJson() const;
        static std::optional<Parked> fromJson(const nlohmann::json& json);
    };

    struct TabGroup {
        Uuid id;
        std::string name;
        int color = 0;  // index into groupColors()
        bool collapsed = false;

        bool operator==(const TabGroup&) const = default;
        Records::Json toJson() const;
        static std::optional<TabGroup> fromJson(const nlohmann::json& json);
    };

    // A tab of the stored session.
    struct SavedTab {
        Url url;
        bool pinned = false;
        std::optional<Uuid> group;

        Records::Json toJson() const;
        static std::optional<SavedTab> fromJson(const nlohmann::json& json);
    };

    struct Reader {
        Uuid tab;
        ReaderArticle article;
        bool operator==(const Reader&) const = default;
    };

    // When the tabs a store shows load: at once, or (for a window's store,
    // so the window shows before its restored page loads) from the call to
    // releaseShownTabs() on.
    enum class ShownTabs { loadNow, holdUntilReleased };

    // Restores the profile's shelf, visits and (with "restoreTabs") session;
    // a private store reads and writes nothing.
    BrowserStore(bool isPrivate, Profile profile, ShownTabs shownTabs = ShownTabs::loadNow);
    ~BrowserStore();
    BrowserStore(const BrowserStore&) = delete;
    BrowserStore& operator=(const BrowserStore&) = delete;

    // Published fields. Views write `split`, `reader` and `librarySection`
    // directly where their actions say so; everything else goes through the
    // operations below.
    Published<std::vector<TabPtr>> tabs;
    Published<std::optional<Uuid>> activeID;
    Published<std::vector<Uuid>> split;
    Published<std::vector<Parked>> shelf;          // newest first
    Published<std::vector<Visit>> visits;          // oldest first
    Published<std::vector<ClosedTab>> closedTabs;  // oldest first, at most 50
    Published<std::vector<TabGroup>> groups;       // creation order
    Published<std::optional<Reader>> reader;
    Published<std::optional<LibrarySection>> librarySection;

    // Emitted after any published field changed, and after changes the
    // fields don't show (a tab's pin or group).
    sigc::signal<void()>& signalChanged() { return changed_; }
    // Emitted when an unloaded tab has made its web view, on first being
    // shown or asked for its page.
    sigc::signal<void(BrowserTab&)>& signalWebViewMade() { return webViewMade_; }

    // Lets the restored tabs that show load, if they were held back; from then
    // on a tab loads as soon as it shows.
    void releaseShownTabs();
    bool holdsShownTabs() const { return holdingShownTabs_; }

    bool isPrivate() const { return isPrivate_; }
    const Profile& profile() const { return profile_; }
    BookmarkStore& bookmarks() const { return *bookmarks_; }
    const WebViewConfiguration& configuration() const { return configuration_; }
    // The camera and microphone choices of the window: the application's, or
    // in a private window its own, which never reach the disk.
    SitePermissions& permissions() const { return *permissions_; }

    static constexpr int closedTabLimit = 50;
    static constexpr std::size_t visitLimit = 5000;
    // The longest address that history and the saved session keep, in bytes
    // of its absolute string, and the longest title history keeps, in
    // user-perceived characters.
    static constexpr std::size_t storedAddressLimit = 65536;
    static constexpr std::size_t storedTitleLimit = 4096;
    // The address as history and the saved session keep it: without user
    // name and password; none when it is longer than the limit.
    static std::optional<Url> storedAddress(const Url& url);
    // The title cut to the limit at a character's boundary.
    static std::string storedTitle(std::string_view title);
    static constexpr const char* historyImported = "OrvoHistoryImported";

    // Tabs and selection.
    TabPtr active() const;
    void select(BrowserTab& tab);
    // Selects the tab with this id; an id no tab has changes nothing.
    void select(const Uuid& id);
    TabPtr newTab(std::optional<Url> url, bool select);
    void close(BrowserTab& tab);
    void reopenClosed();
    void selectTab(int number);
    std::optional<std::array<TabPtr, 2>> splitTabs() const;
    void toggleSideBySide();
    // Shows `tab` beside the selected tab and selects it; nothing for the
    // selected tab itself or a new-tab page.
    void openSideBySide(BrowserTab& tab);
    std::vector<TabPtr> pinned() const;
    std::vector<TabPtr> unpinned() const;
    void togglePin(BrowserTab& tab);

    // Typed text: a bang search, an address with a known scheme, a bare host
    // with a dot, else a search on the chosen engine.
    static std::optional<Url> resolve(std::string_view text);
    void open(std::string_view text, bool newTab);

    // Visits and history.
    std::vector<Visit> todayVisits() const;
    void rewind(const Visit& visit);
    void clearHistory(std::optional<Clock::time_point> since);
    void removeVisit(const Visit& visit);
    // Merges visits read from another browser into the profile's stored
    // list; returns how many were new, or -1 when they couldn't be stored.
    static int importVisits(const std::vector<Visit>& incoming, const Profile& profile);
    // The same, with the merge and the write on a worker, in one transaction
    // over a connection of its own: the main loop goes on meanwhile. `done`
    // gets what importVisits() returns, on the main loop, after the windows
    // were told.
    static void importVisitsInBackground(std::vector<Visit> incoming,
                                         const Profile& profile,
                                         std::function<void(int)> done);
    // Removes every stored visit of the profile, also with no window open;
    // false when some could not be removed.
    static bool clearStoredVisits(const Profile& profile);

    // Tab groups. (`tabsIn` is the group's tab list; `tabs` is the field.)
    static const std::array<Color, 6>& groupColors();
    std::vector<TabPtr> tabsIn(const TabGroup& group) const;
    // How many tabs `tabsIn` would list, without making the list.
    std::size_t countIn(const TabGroup& group) const;
    std::vector<TabPtr> ungrouped() const;
    TabGroup newGroup(BrowserTab& tab);
    // Moves the tab into an existing group; a group that has gone changes
    // nothing. A group left without tabs ends.
    void moveToGroup(BrowserTab& tab, const Uuid& group);
    void removeFromGroup(BrowserTab& tab);
    void changedGroups();
    void rename(const TabGroup& group, std::string_view name);
    void recolor(const TabGroup& group);
    void toggleCollapsed(const TabGroup& group);
    void ungroup(const TabGroup& group);
    void closeGroup(const TabGroup& group);

    // Shelf and reader.
    void park(BrowserTab& tab);
    void unpark(const Parked& entry);
    // Shows the active tab's page in the reader, or ends the reader on it.
    // `settled` runs once the reader shows or the page gave no article (at
    // once when there is nothing to wait for).
    void toggleReader(std::function<void()> settled = {});
    std::optional<ReaderArticle> readerArticle(const BrowserTab& tab) const;

    // The version named in the user agent: "26.0", as no Safari is
    // installed on this system.
    static const std::string& safariVersion();

  private:
    void restore();
    void observeNotifications();
    std::string key(std::string_view base) const;
    template <class R>
    std::vector<R> load(std::string_view base) const;
    template <class R>
    void save(const std::vector<R>& list, std::string_view base);
    void saveSession();
    // Writes the bytes under the key unless they are what this store wrote
    // there last and nobody has written since.
    void write(const std::string& storeKey, Bytes bytes);

    // Visits are rows of the defaults database, one per visit. Each window
    // writes its own changes as rows and takes up the rows that other windows
    // of the profile write, so two windows never erase each other's visits.
    void restoreVisits();
    void recordVisit(BrowserTab& tab);
    // Gives the newest visit of the tab's address the tab's title, which came
    // only after the visit was recorded.
    void retitleVisit(BrowserTab& tab);
    void reloadVisits();
    // Reads the window's visits from the rows again.
    void reloadStoredVisits();
    void takeVisitsWrittenElsewhere(bool removed);
    // Drops visits before the window's 30 days and the oldest past the limit.
    void keepNewestVisits(std::vector<Visit>& list) const;
    template <class Change>
    void changeStoredShelf(Change change);

    // Makes a tab on the window's configuration, wired to the store.
    TabPtr makeTab(std::optional<Url> url);
    // Gives a tab the store's callbacks.
    TabPtr wire(TabPtr tab);
    void watchFocus(const TabPtr& tab);
    // Tabs restored unloaded load when they are selected or shown side by side.
    void loadShownTabs();
    TabPtr find(const Uuid& id) const;
    void setTabs(std::vector<TabPtr> list);

    const bool isPrivate_;
    bool holdingShownTabs_ = false;
    const Profile profile_;
    Defaults& defaults_;
    BookmarkStore* bookmarks_ = nullptr;
    WebViewConfiguration configuration_;
    std::shared_ptr<SitePermissions> permissions_;
    // Visits before this moment are outside the window's history: set to 30
    // days before the store was made, cleared when an import reloads the list.
    std::optional<Clock::time_point> visitHorizon_;
    // The highest row number among the window's visits.
    std::int64_t visitsSeen_ = 0;
    // By tab, the visit of the latest page that the page before it sent the
    // tab to by itself: the next page the tab is sent to so takes its place.
    std::map<Uuid, Uuid> pageVisits_;
    // What save() last wrote under each key; a key leaves when anyone
    // (another window of the profile, an import) writes it again.
    std::map<std::string, Bytes> written_;
    sigc::signal<void()> changed_;
    sigc::signal<void(BrowserTab&)> webViewMade_;
    // Every tab callback holds this weakly; it dies with the store.
    WeakToken<BrowserStore> life_{this};
};

template <class R>
std::vector<R> BrowserStore::load(std::string_view base) const {
    return Records::readList<R>(defaults_, key(base));
}

template <class R>
void BrowserStore::save(const std::vector<R>& list, std::string_view base) {
    if (isPrivate_)
        return;
    write(key(base), Records::encodeList(list));
}

}  // namespace orvo
