#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/Profile.h"
#include "platform/Defaults.h"
#include "platform/Published.h"
#include "platform/Uuid.h"
#include "platform/WeakToken.h"

namespace orvo {

// The process-wide list of profiles, kept whole under "orvoProfiles", and the
// removal of a profile with all of its data.
//
// Removing a profile deletes its website data only once no window uses the
// profile's session: the window controller reports each non-private window
// of a profile with windowOpened() when it is made and windowClosed() once its
// web views are gone. Removals not yet finished are kept under
// "orvoProfileRemovals" and taken up again at the next start, so a crash or a
// window that stays open never leaves a removed profile's data behind.
class ProfileStore {
  public:
    static constexpr std::string_view key = "orvoProfiles";
    static constexpr std::string_view pendingRemovalsKey = "orvoProfileRemovals";
    // The base keys of a profile's own records, removed with the profile.
    static constexpr std::array<std::string_view, 5> profileKeys{
        "browserVisits", "browserShelf", "browserSession", "browserGroups", "orvoBookmarks"};

    // The store of the standard defaults database, made on first use.
    static ProfileStore& shared();

    // Loads the list and takes up unfinished removals. Only shared() and
    // tests make stores.
    explicit ProfileStore(Defaults& defaults);
    ProfileStore(const ProfileStore&) = delete;
    ProfileStore& operator=(const ProfileStore&) = delete;

    // In the order the switcher lists them; the editor appends a new profile
    // here and then calls save().
    Published<std::vector<Profile>> profiles;

    // The profile with this id, else personal().
    Profile profile(const std::optional<Uuid>& id) const;
    // The profile with the personal id, else the first profile, else the
    // default personal profile when the list is empty.
    Profile personal() const;

    // Replaces the profile with the same id in place and saves; an unknown
    // id changes and writes nothing.
    void update(const Profile& profile);
    // Deletes a profile other than the personal one: from the list, its five
    // keys, and its website data (at once, or when its last window closes).
    void remove(const Profile& profile);
    // Writes the list.
    void save();

    void windowOpened(const Uuid& profileID);
    void windowClosed(const Uuid& profileID);
    int windowCount(const Uuid& profileID) const;

    // Profiles whose website data is still to be deleted.
    std::vector<Uuid> pendingRemovals() const;
    // The profile ids in a stored removal list's text; what does not decode is left out.
    static std::vector<Uuid> decodePendingRemovals(std::string_view text);

  private:
    void writePendingRemovals(const std::vector<Uuid>& ids);
    void addPendingRemoval(const Uuid& id);
    void dropPendingRemoval(const Uuid& id);
    bool isListed(const Uuid& id) const;
    void removeData(const Uuid& id);

    Defaults& defaults_;
    std::unordered_map<Uuid, int> windows_;
    std::unordered_set<Uuid> removing_;
    // Lets a data removal that finishes after this store is gone do nothing.
    WeakToken<ProfileStore> life_{this};
};

}  // namespace orvo
