#include "library/ImportModel.h"

#include <algorithm>

#include "core/BookmarkStore.h"
#include "core/BrowserStore.h"
#include "core/ProfileStore.h"
#include "platform/BackgroundJob.h"

namespace orvo {

namespace {

// Reads are never cancelled, also not when their view goes, so their jobs
// are kept here rather than by the view; finished ones are dropped as new
// ones start.
std::vector<BackgroundJob>& reads() {
    static auto* jobs = new std::vector<BackgroundJob>();
    return *jobs;
}

std::string counted(std::size_t count, const char* noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

}  // namespace

ImportModel::ImportModel(Profile profile) : profile_(std::move(profile)) {
    sources.set(BrowserImporter::sources());
    const auto& list = sources.get();
    const auto readable =
        std::find_if(list.begin(), list.end(), [](const auto& source) { return !source.needsAccess; });
    if (readable != list.end())
        picked.set(*readable);
}

void ImportModel::pick(const BrowserImporter::Source& source) {
    picked.set(source);
    message.set(std::nullopt);
}

bool ImportModel::canImport() const {
    const auto& source = picked.get();
    return source && !source->needsAccess && !working.get() && (bookmarks.get() || history.get());
}

std::string ImportModel::importTitle() const {
    if (working.get())
        return "Importing…";
    if (const auto& source = picked.get())
        return "Import from " + source->name;
    return "Import";
}

std::string ImportModel::leadText() const {
    if (sources.get().empty())
        return "Orvo didn't find another browser on this computer. You can still bring an exported bookmarks "
               "file.";
    const bool onlyPersonal = profile_.isPersonal() && ProfileStore::shared().profiles.get().size() == 1;
    const std::string destination =
        onlyPersonal ? "Bookmarks and History" : "your " + profile_.name + " profile";
    return "Orvo found these browsers on this computer. Pick one, choose what to bring, and it lands in " +
           destination + ".";
}

std::string ImportModel::resultMessage(const std::string& name,
                                       bool bookmarks,
                                       bool history,
                                       std::size_t bookmarksAdded,
                                       std::size_t visitsAdded) {
    if (bookmarksAdded + visitsAdded == 0)
        return "Everything from " + name + " is already in Orvo.";
    std::vector<std::string> counts;
    if (bookmarks)
        counts.push_back(counted(bookmarksAdded, "new bookmark"));
    if (history)
        counts.push_back(counted(visitsAdded, "visit"));
    std::string joined;
    for (const auto& count : counts)
        joined += (joined.empty() ? "" : " and ") + count;
    return "Brought over " + joined + " from " + name + ".";
}

std::string ImportModel::blockedMessage(const std::string& name) {
    return "Orvo couldn't read " + name + "'s data. Check that its files belong to you, then import again.";
}

std::string ImportModel::fileMessage(std::size_t bookmarksAdded) {
    // This message has no singular form.
    return bookmarksAdded ? "Added " + std::to_string(bookmarksAdded) + " bookmarks."
                          : "No new bookmarks in that file.";
}

bool ImportModel::stillExists(const Profile& profile) {
    if (profile.isPersonal())
        return true;
    const auto& profiles = ProfileStore::shared().profiles.get();
    return std::any_of(profiles.begin(), profiles.end(),
                       [&](const Profile& p) { return p.id == profile.id; });
}

std::size_t ImportModel::readsRunning() {
    auto& jobs = reads();
    return static_cast<std::size_t>(
        std::count_if(jobs.begin(), jobs.end(), [](const BackgroundJob& job) { return job.isRunning(); }));
}

void ImportModel::run() {
    if (!picked.get() || !canImport())
        return;
    const BrowserImporter::Source source = *picked.get();
    const bool wantBookmarks = bookmarks.get();
    const bool wantHistory = history.get();
    working.set(true);

    auto& jobs = reads();
    jobs.erase(
        std::remove_if(jobs.begin(), jobs.end(), [](const BackgroundJob& job) { return !job.isRunning(); }),
        jobs.end());
    jobs.push_back(BackgroundJob::run<BrowserImporter::Result>(
        [source, wantBookmarks, wantHistory](const Cancellable&) {
            return BrowserImporter::read(source, wantBookmarks, wantHistory);
        },
        [profile = profile_, name = source.name, wantBookmarks, wantHistory,
         view = life_.weak()](BrowserImporter::Result result) {
            if (result.blocked) {
                if (auto* model = view.get())
                    model->finish(blockedMessage(name), true);
                return;
            }
            if (!stillExists(profile)) {
                if (auto* model = view.get())
                    model->working.set(false);
                return;
            }
            const std::size_t bookmarksAdded = BookmarkStore::store(profile).add(result.bookmarks);
            const int visitsAdded = BrowserStore::importVisits(result.visits, profile);
            if (auto* model = view.get())
                model->finish(resultMessage(name, wantBookmarks, wantHistory, bookmarksAdded,
                                            static_cast<std::size_t>(std::max(visitsAdded, 0))),
                              false);
        }));
}

void ImportModel::importFile(const std::filesystem::path& file) {
    const auto pairs = BrowserImporter::readHTML(file);
    const std::size_t added = stillExists(profile_) ? BookmarkStore::store(profile_).add(pairs) : 0;
    blocked.set(false);
    message.set(fileMessage(added));
}

void ImportModel::finish(std::string text, bool refused) {
    blocked.set(refused);
    working.set(false);
    message.set(std::move(text));
}

}  // namespace orvo
