/*
 * Keeps the list of profiles in memory and in Defaults, and sees the deletion of a removed
 * profile's website data through. remove() notes the id as pending and calls removeData() when no
 * window is counted for it; otherwise the last windowClosed() does. The id leaves the pending list
 * once the deletion reports success, so the constructor finds an unfinished one again at the next
 * start. Window counts and running deletions live only in memory, while the pending list is read
 * from Defaults at each use.
 */
#include "core/ProfileStore.h"

#include <algorithm>

#include "core/WebsiteDataStores.h"
#include "platform/Records.h"
#include "platform/VisitRows.h"
#include "platform/SharedInstance.h"

namespace orvo {

ProfileStore& ProfileStore::shared() {
    static SharedInstance<ProfileStore> store([] { return std::make_unique<ProfileStore>(Defaults::standard()); });
    return store.get();
}

ProfileStore::ProfileStore(Defaults& defaults) : defaults_(defaults) {
    auto stored = Records::readList<Profile>(defaults_, key);
    // The personal profile made here is not written until something calls save().
    if (stored.empty())
        stored.push_back(Profile::makePersonal());
    profiles.set(std::move(stored));

    // The loop runs over its own copy of the ids, so dropPendingRemoval() can rewrite the stored
    // list meanwhile.
    for (const Uuid& id : pendingRemovals()) {
        // Data of a profile that is listed is never deleted, whatever the
        // stored list of removals says.
        if (id == Profile::personalID() || isListed(id))
            dropPendingRemoval(id);
        else
            removeData(id);
    }
}

Profile ProfileStore::profile(const std::optional<Uuid>& id) const {
    if (id) {
        for (const auto& p : profiles.get()) {
            if (p.id == *id)
                return p;
        }
    }
    return personal();
}

Profile ProfileStore::personal() const {
    const auto& list = profiles.get();
    auto it = std::find_if(list.begin(), list.end(), [](const Profile& p) { return p.isPersonal(); });
    if (it != list.end())
        return *it;
    return list.empty() ? Profile::makePersonal() : list.front();
}

void ProfileStore::update(const Profile& profile) {
    auto list = profiles.get();
    auto it = std::find_if(list.begin(), list.end(), [&](const Profile& p) { return p.id == profile.id; });
    if (it == list.end())
        return;
    *it = profile;
    profiles.set(std::move(list));
    save();
}

void ProfileStore::remove(const Profile& profile) {
    if (profile.isPersonal())
        return;
    auto list = profiles.get();
    // The id has to be off the list before its removal is taken up: the constructor and
    // windowClosed() both leave the data of a listed profile alone.
    std::erase_if(list, [&](const Profile& p) { return p.id == profile.id; });
    profiles.set(std::move(list));
    save();
    for (std::string_view base : profileKeys)
        defaults_.remove(profile.defaultsKey(base));
    defaults_.visitRows().removeSince(profile.defaultsKey("browserVisits"), std::nullopt, nullptr);

    // Noted before the deletion starts, so a process that ends midway still finds the id later.
    // With windows open, this note is what windowClosed() looks for.
    addPendingRemoval(profile.id);
    if (windowCount(profile.id) == 0)
        removeData(profile.id);
}

void ProfileStore::save() {
    Records::writeList(defaults_, key, profiles.get());
}

void ProfileStore::windowOpened(const Uuid& profileID) {
    ++windows_[profileID];
}

void ProfileStore::windowClosed(const Uuid& profileID) {
    auto it = windows_.find(profileID);
    // A close without a matching open is ignored, so a count never falls below zero.
    if (it == windows_.end())
        return;
    // With two windows the count goes from 2 to 1 and nothing more happens; from 1 to 0 the entry
    // is erased and a pending removal may go ahead.
    if (--it->second > 0)
        return;
    windows_.erase(it);
    const auto pending = pendingRemovals();
    // For a profile that was not removed, closing its last window deletes nothing.
    if (isListed(profileID) || std::find(pending.begin(), pending.end(), profileID) == pending.end())
        return;
    // The profile's windows kept writing its records after it was removed.
    const Profile removed{profileID, {}, {}, 0};
    for (std::string_view base : profileKeys)
        defaults_.remove(removed.defaultsKey(base));
    defaults_.visitRows().removeSince(removed.defaultsKey("browserVisits"), std::nullopt, nullptr);
    removeData(profileID);
}

int ProfileStore::windowCount(const Uuid& profileID) const {
    auto it = windows_.find(profileID);
    return it == windows_.end() ? 0 : it->second;
}

std::vector<Uuid> ProfileStore::pendingRemovals() const {
    auto data = defaults_.dataValue(pendingRemovalsKey);
    if (!data)
        return {};
    return decodePendingRemovals(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
}

std::vector<Uuid> ProfileStore::decodePendingRemovals(std::string_view text) {
    std::vector<Uuid> ids;
    auto json = Records::decode(text);
    if (!json || !json->is_array())
        return ids;
    for (const auto& element : *json) {
        // A bad element is passed over alone, so the other removals are still carried out.
        if (!element.is_string())
            continue;
        if (auto id = Uuid::parse(element.get<std::string>()))
            ids.push_back(*id);
    }
    return ids;
}

void ProfileStore::writePendingRemovals(const std::vector<Uuid>& ids) {
    // An empty list is stored as no value at all, which pendingRemovals() reads back as empty.
    if (ids.empty()) {
        defaults_.remove(pendingRemovalsKey);
        return;
    }
    Records::Json array = Records::Json::array();
    for (const auto& id : ids)
        array.push_back(id.string());
    defaults_.setData(pendingRemovalsKey, Records::encodeData(array));
}

void ProfileStore::addPendingRemoval(const Uuid& id) {
    auto ids = pendingRemovals();
    // Each id is added once, however often its removal is asked for.
    if (std::find(ids.begin(), ids.end(), id) != ids.end())
        return;
    ids.push_back(id);
    writePendingRemovals(ids);
}

void ProfileStore::dropPendingRemoval(const Uuid& id) {
    auto ids = pendingRemovals();
    const auto before = ids.size();
    std::erase(ids, id);
    if (ids.size() != before)
        writePendingRemovals(ids);
}

bool ProfileStore::isListed(const Uuid& id) const {
    const auto& list = profiles.get();
    return std::any_of(list.begin(), list.end(), [&](const Profile& p) { return p.id == id; });
}

void ProfileStore::removeData(const Uuid& id) {
    // The insert fails while a deletion for this id is still running; the second call then leaves
    // the outcome to the first one's callback.
    if (!removing_.insert(id).second)
        return;
    WebsiteDataStores::removeData(id, [life = life_.weak(), id](bool removed) {
        auto* self = life.get();
        if (!self)
            return;
        ProfileStore& store = *self;
        // Taken out whether or not the deletion worked, else a later call for the same id would
        // return at once.
        store.removing_.erase(id);
        // A removal that failed stays pending and is tried again at the next start.
        if (removed)
            store.dropPendingRemoval(id);
    });
}

}  // namespace orvo
