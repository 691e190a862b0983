/*
 * Brings another browser's bookmarks and history into a profile and words the line that tells how
 * it went. The constructor scans for browsers; run() and importFile() then each call
 * readStarted(), read on a worker, hand what was read to the stores and finish in ended(). A
 * browser's bookmarks are stored before its visits, and the profile is looked up again between the
 * steps because it may be deleted meanwhile. The job list and importsUnderWay() are shared by all
 * models, while readsUnderWay_ and working belong to one. Each readStarted() needs exactly one
 * ended(), on whichever path the import leaves.
 */
#include "library/ImportModel.h"

#include <algorithm>
#include <memory>

#include <glib.h>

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
    // Made on the heap and not deleted, so no job's destructor runs when the program's statics are
    // torn down.
    static auto* jobs = new std::vector<BackgroundJob>();
    return *jobs;
}

// Imports started by any view whose read or store has not ended.
std::size_t& importsUnderWay() {
    // Raised in readStarted() and lowered in ended(), so it also counts imports whose model has
    // gone.
    static std::size_t count = 0;
    return count;
}

// The plural only adds an "s", so the noun must take one: 1 gives "1 visit", 0 gives "0 visits".
std::string counted(std::size_t count, const char* noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

}  // namespace

ImportModel::ImportModel(Profile profile) : profile_(std::move(profile)) {
    // The scan reads other programs' lists of profiles, which may be of any
    // size or a pipe nobody writes to; the window shows meanwhile.
    scan_ = BackgroundJob::run<BrowserImporter::Scan>(
        [](const Cancellable&) { return BrowserImporter::scan(); },
        [this](BrowserImporter::Scan scan) {
            // The sources go in before the pick, since the view builds its tiles from them and
            // marks the picked one among those tiles.
            sources.set(std::move(scan.sources));
            const auto& list = sources.get();
            // A browser that needs access is passed over, as canImport() would refuse it. If all
            // of them need access, or none was found, nothing is picked.
            const auto readable = std::find_if(list.begin(), list.end(),
                                               [](const auto& source) { return !source.needsAccess; });
            if (readable != list.end())
                picked.set(*readable);
            // Browsers whose profile lists failed are named even when others were found, so a pick
            // and a warning can stand side by side.
            if (!scan.unreadable.empty()) {
                blocked.set(true);
                message.set(unreadableProfilesMessage(scan.unreadable));
            }
            scanning.set(false);
        });
}

void ImportModel::pick(const BrowserImporter::Source& source) {
    picked.set(source);
    message.set(std::nullopt);
}

// A read under way blocks another one from here, and at least one of the two kinds must be wanted.
// resultMessage() leans on the latter: with neither kind it would have no counts to join.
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
    if (scanning.get())
        return "Orvo is looking for other browsers on this computer…";
    if (sources.get().empty())
        return "Orvo didn't find another browser on this computer. You can still bring an exported bookmarks "
               "file.";
    // With the personal profile as the only one, naming a profile would mean nothing to the
    // reader, so the text names the places instead.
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
    // Both counts must be zero for this line. With 0 bookmarks and 5 visits, both asked for, the
    // text is "Brought over 0 new bookmarks and 5 visits from …".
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

std::string ImportModel::blockedMessage(const std::string& name, BrowserImporter::Result::Block why) {
    using Block = BrowserImporter::Result::Block;
    switch (why) {
        case Block::notAFile:
            return "Orvo couldn't read " + name + "'s data: its history isn't an ordinary file. Check " + name +
                   "'s profile folder, then import again.";
        case Block::empty:
            return "Orvo couldn't read " + name + "'s data: its history file is empty.";
        // Leaves the switch for the general sentence below, which names no cause beyond who owns
        // the files.
        case Block::refused:
            break;
    }
    return "Orvo couldn't read " + name + "'s data. Check that its files belong to you, then import again.";
}

std::string ImportModel::fileMessage(std::size_t bookmarksAdded) {
    // This message has no singular form.
    return bookmarksAdded ? "Added " + std::to_string(bookmarksAdded) + " bookmarks."
                          : "No new bookmarks in that file.";
}

std::string ImportModel::damagedMessage(const std::string& name,
                                        bool bookmarks,
                                        bool history,
                                        const BrowserImporter::Result& result,
                                        std::size_t bookmarksAdded,
                                        std::size_t visitsAdded) {
    // A part counts as read only if it was asked for and its file could be read. These flags, not
    // the wishes, go to resultMessage(), so an unread part isn't reported as "0 visits".
    const bool bookmarksRead = bookmarks && !result.bookmarksUnreadable;
    const bool historyRead = history && !result.historyUnreadable;
    // What the readable part brought, when it brought anything: "Everything
    // is already in Orvo" would speak for the part that wasn't read too.
    std::string text;
    if ((bookmarksRead && bookmarksAdded > 0) || (historyRead && visitsAdded > 0))
        text = resultMessage(name, bookmarksRead, historyRead, bookmarksAdded, visitsAdded) + " ";
    const bool bothUnread = bookmarks && history && !bookmarksRead && !historyRead;
    // Takes the first case that fits. With both wanted, only the history unreadable and 3
    // bookmarks added, the line is "Brought over 3 new bookmarks from X. Orvo couldn't read the
    // history of X."
    const char* part = bothUnread                    ? "bookmarks and history"
                       : !bookmarksRead && bookmarks ? "bookmarks"
                                                     : "history";
    return text + "Orvo couldn't read the " + part + " of " + name + ".";
}

std::string ImportModel::unreadableFileMessage(const std::filesystem::path& file) {
    // A file's name may be in any encoding and hold control characters; it
    // is shown as the file chooser shows it, on one line.
    gchar* shown = g_filename_display_basename(file.c_str());
    std::string name = shown ? shown : "";
    g_free(shown);
    // The cast matters where char is signed: the bytes of a non-ASCII UTF-8 character would be
    // negative there, count as below 0x20 and be blanked.
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = ' ';
    return "Orvo couldn't read the bookmarks of \u201c" + name + "\u201d.";
}

std::string ImportModel::unreadableProfilesMessage(const std::vector<std::string>& names) {
    std::string joined;
    // The last name is joined with "and", those between with commas: A, B, C gives "A, B and C",
    // and two names give "A and B".
    for (std::size_t i = 0; i < names.size(); ++i)
        joined += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return "Orvo couldn't read the profiles of " + joined + ".";
}

bool ImportModel::stillExists(const Profile& profile) {
    // The personal profile passes without a look at the list; others are matched by id, so a
    // renamed profile still counts as there.
    if (profile.isPersonal())
        return true;
    const auto& profiles = ProfileStore::shared().profiles.get();
    return std::any_of(profiles.begin(), profiles.end(),
                       [&](const Profile& p) { return p.id == profile.id; });
}

std::size_t ImportModel::readsRunning() {
    return importsUnderWay();
}

// Must run before the new job is put into reads(). It raises both counts, then drops the jobs that
// have ended; those still running stay, whichever model started them.
void ImportModel::readStarted() {
    ++importsUnderWay();
    ++readsUnderWay_;
    working.set(true);
    auto& jobs = reads();
    jobs.erase(
        std::remove_if(jobs.begin(), jobs.end(), [](const BackgroundJob& job) { return !job.isRunning(); }),
        jobs.end());
}

void ImportModel::run() {
    if (!picked.get() || !canImport())
        return;
    // The source and the two wishes are copied now, because the user may pick another browser or
    // flip an option while the worker reads.
    const BrowserImporter::Source source = *picked.get();
    const bool wantBookmarks = bookmarks.get();
    const bool wantHistory = history.get();
    readStarted();

    // The second function holds copies and a weak reference to the model, not "this", so the
    // import can go on after its view is gone.
    reads().push_back(BackgroundJob::run<BrowserImporter::Result>(
        [source, wantBookmarks, wantHistory](const Cancellable&) {
            return BrowserImporter::read(source, wantBookmarks, wantHistory);
        },
        [profile = profile_, name = source.name, wantBookmarks, wantHistory,
         view = life_.weak()](BrowserImporter::Result result) {
            // A blocked read stops here, before either store is touched.
            if (result.blocked) {
                ended(view, blockedMessage(name, result.blockedBy), true);
                return;
            }
            // An empty text makes finish() lower the counts and leave the result line as it is.
            if (!stillExists(profile)) {
                ended(view, {}, false);
                return;
            }
            // The bookmarks are merged and encoded on a worker too; the
            // visits follow them, as they always have.
            auto visits = std::make_shared<std::vector<BrowserStore::Visit>>(std::move(result.visits));
            result.visits.clear();
            auto bookmarks = std::move(result.bookmarks);
            BookmarkStore::store(profile).addInBackground(
                std::move(bookmarks), [profile] { return stillExists(profile); },
                [profile, name, wantBookmarks, wantHistory, view, visits,
                 result = std::move(result)](std::size_t bookmarksAdded) {
                    if (!stillExists(profile)) {
                        ended(view, {}, false);
                        return;
                    }
                    // The visits are merged and stored on a worker too, in
                    // one transaction of their own.
                    BrowserStore::importVisitsInBackground(
                        std::move(*visits), profile,
                        [profile, name, wantBookmarks, wantHistory, view, bookmarksAdded,
                         result = std::move(result)](int stored) {
                            if (!stillExists(profile)) {
                                // Deleted while the visits were stored: its
                                // rows go as the rest of it went.
                                BrowserStore::clearStoredVisits(profile);
                                ended(view, {}, false);
                                return;
                            }
                            // A negative number would turn into a huge count in the cast, so it is
                            // taken as 0.
                            const auto visitsAdded = static_cast<std::size_t>(std::max(stored, 0));
                            if (result.bookmarksUnreadable || result.historyUnreadable)
                                ended(view,
                                      damagedMessage(name, wantBookmarks, wantHistory, result, bookmarksAdded,
                                                     visitsAdded),
                                      true);
                            else
                                ended(view,
                                      resultMessage(name, wantBookmarks, wantHistory, bookmarksAdded,
                                                    visitsAdded),
                                      false);
                        });
                });
        }));
}

// Doesn't ask canImport(), so it may start while another read is under way; readsUnderWay_ is a
// count for that reason.
void ImportModel::importFile(const std::filesystem::path& file) {
    readStarted();
    reads().push_back(BackgroundJob::run<std::optional<std::vector<BrowserImporter::Pair>>>(
        [file](const Cancellable&) { return BrowserImporter::readHTML(file); },
        [profile = profile_, file,
         view = life_.weak()](std::optional<std::vector<BrowserImporter::Pair>> pairs) {
            if (!pairs) {
                ended(view, unreadableFileMessage(file), true);
                return;
            }
            BookmarkStore::store(profile).addInBackground(
                std::move(*pairs), [profile] { return stillExists(profile); },
                [view](std::size_t added) { ended(view, fileMessage(added), false); });
        }));
}

// Static, so that it works without a model: the shared count is lowered first in either case, and
// only a model still alive gets the text.
void ImportModel::ended(const Weak<ImportModel>& view, std::string text, bool refused) {
    --importsUnderWay();
    if (auto* model = view.get())
        model->finish(std::move(text), refused);
}

void ImportModel::finish(std::string text, bool refused) {
    if (readsUnderWay_ > 0)
        --readsUnderWay_;
    // With two reads under way, the first to end leaves 1 and working stays true; it turns false
    // with the last.
    working.set(readsUnderWay_ > 0);
    // A read for a profile deleted meanwhile says nothing.
    if (text.empty())
        return;
    blocked.set(refused);
    message.set(std::move(text));
}

}  // namespace orvo
