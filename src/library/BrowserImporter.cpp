#include "library/BrowserImporter.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "platform/DatabaseCopy.h"
#include "platform/Dates.h"
#include "platform/RegularFile.h"
#include "platform/Uuid.h"

namespace orvo {

namespace {

using Clock = std::chrono::system_clock;

// From 1601-01-01, where Chromium's times start, to 1970-01-01.
constexpr double chromiumEpochOffset = 11644473600.0;
constexpr double microseconds = 1000000.0;
// The most rows one history query brings.
constexpr int historyLimit = 5000;

constexpr std::string_view firefoxBookmarksSQL =
    // Tag entries sit in the folders under the tags root; they repeat a
    // bookmark's address without its title, so they are left out.
    "SELECT p.url, b.title, 0 FROM moz_bookmarks b JOIN moz_places p ON b.fk = p.id "
    "WHERE b.type = 1 AND b.parent NOT IN (SELECT t.id FROM moz_bookmarks t JOIN moz_bookmarks r "
    "ON t.parent = r.id WHERE r.guid = 'tags________')";

std::string historySQL(BrowserImporter::Kind kind, std::int64_t cutOff) {
    const std::string n = std::to_string(cutOff);
    const std::string limit = std::to_string(historyLimit);
    if (kind == BrowserImporter::Kind::chromium)
        return "SELECT url, title, last_visit_time FROM urls WHERE last_visit_time > " + n +
               " AND hidden = 0 ORDER BY last_visit_time DESC LIMIT " + limit;
    return "SELECT url, title, last_visit_date FROM moz_places WHERE last_visit_date > " + n +
           " ORDER BY last_visit_date DESC LIMIT " + limit;
}

// The title a row shows: its own, else the host as written, else the whole
// address.
std::string titleOr(const std::optional<std::string>& title, const Url& url) {
    if (title && !title->empty())
        return *title;
    if (const auto& host = url.percentEncodedHost(); host && !host->empty())
        return *host;
    return url.absoluteString();
}

// One history query: each row with a web address becomes a visit; a row
// whose time lies beyond what a date can hold is left out. False when the
// database could not be read whole.
bool readHistory(BrowserImporter::Kind kind,
                 const std::filesystem::path& database,
                 std::int64_t cutOff,
                 std::vector<BrowserStore::Visit>& visits) {
    return DatabaseCopy::query(database, historySQL(kind, cutOff), [&](const DatabaseCopy::Row& row) {
        const auto address = row.text(0);
        if (!address)
            return true;
        auto url = BrowserImporter::web(*address);
        if (!url)
            return true;
        const auto date = BrowserImporter::historyDate(kind, row.integer(2));
        if (!date)
            return true;
        std::string title = titleOr(row.text(1), *url);
        visits.push_back({Uuid::random(), std::move(*url), std::move(title), *date});
        return true;
    });
}

bool readFirefoxBookmarks(const std::filesystem::path& database, std::vector<BrowserImporter::Pair>& pairs) {
    return DatabaseCopy::query(database, firefoxBookmarksSQL, [&](const DatabaseCopy::Row& row) {
        const auto address = row.text(0);
        if (!address)
            return true;
        if (auto url = BrowserImporter::web(*address)) {
            std::string title = titleOr(row.text(1), *url);
            pairs.emplace_back(std::move(*url), std::move(title));
        }
        return true;
    });
}

}  // namespace

std::string_view BrowserImporter::rawValue(Kind kind) {
    return kind == Kind::chromium ? "chromium" : "firefox";
}

std::optional<BrowserImporter::Kind> BrowserImporter::kind(std::string_view raw) {
    if (raw == "chromium")
        return Kind::chromium;
    if (raw == "firefox")
        return Kind::firefox;
    return std::nullopt;
}

std::optional<Url> BrowserImporter::web(std::string_view text) {
    auto url = Url::parse(text);
    if (!url || (url->scheme() != "http" && url->scheme() != "https"))
        return std::nullopt;
    return url;
}

std::optional<Clock::time_point> BrowserImporter::historyDate(Kind kind, std::int64_t value) {
    double seconds = static_cast<double>(value) / microseconds;
    if (kind == Kind::chromium)
        seconds -= chromiumEpochOffset;
    // A date counts nanoseconds in 64 bits, some 292 years either side of
    // 1970; a corrupt time beyond that would overflow it.
    const double limit = std::chrono::duration<double>(Clock::duration::max()).count() * 0.99;
    if (!std::isfinite(seconds) || std::fabs(seconds) > limit)
        return std::nullopt;
    return Clock::time_point(
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)));
}

std::int64_t BrowserImporter::historyTime(Kind kind, Clock::time_point moment) {
    double seconds = std::chrono::duration<double>(moment.time_since_epoch()).count();
    if (kind == Kind::chromium)
        seconds += chromiumEpochOffset;
    return static_cast<std::int64_t>(seconds * microseconds);
}

BrowserImporter::Result BrowserImporter::read(const Source& source, bool bookmarks, bool history) {
    return read(source, bookmarks, history, Clock::now());
}

BrowserImporter::Result BrowserImporter::read(const Source& source,
                                              bool bookmarks,
                                              bool history,
                                              Clock::time_point now) {
    Result result;
    const auto historyFile = source.folder / (source.kind == Kind::chromium ? "History" : "places.sqlite");
    // The probe: a history file that is there but gives no bytes to this
    // account (or is no plain file) blocks the whole read.
    const auto probe = RegularFile::head(historyFile, 16);
    if (probe.outcome != RegularFile::Outcome::missing &&
        (probe.outcome != RegularFile::Outcome::read || probe.bytes.empty())) {
        result.blocked = true;
        result.blockedBy = probe.outcome == RegularFile::Outcome::notRegular ? Result::Block::notAFile
                           : probe.outcome == RegularFile::Outcome::read     ? Result::Block::empty
                                                                             : Result::Block::refused;
        return result;
    }
    const bool historyThere = probe.outcome == RegularFile::Outcome::read;
    const auto cutOff = historyTime(source.kind, Dates::thirtyDaysBefore(now));
    if (bookmarks) {
        if (source.kind == Kind::chromium) {
            if (auto pairs = chromiumBookmarks(source.folder / "Bookmarks"))
                result.bookmarks = std::move(*pairs);
            else
                result.bookmarksUnreadable = true;
        } else if (historyThere && !readFirefoxBookmarks(historyFile, result.bookmarks)) {
            result.bookmarksUnreadable = true;
        }
    }
    if (history && historyThere && !readHistory(source.kind, historyFile, cutOff, result.visits))
        result.historyUnreadable = true;
    // What came before the damage of a part is dropped with it: the import
    // reports that part as not read, and brings nothing of it.
    if (result.bookmarksUnreadable)
        result.bookmarks.clear();
    if (result.historyUnreadable)
        result.visits.clear();
    return result;
}

std::optional<std::vector<BrowserImporter::Pair>> BrowserImporter::chromiumBookmarks(
    const std::filesystem::path& file) {
    std::vector<Pair> pairs;
    const auto contents = RegularFile::read(file, bookmarksFileLimit);
    if (contents.outcome == RegularFile::Outcome::missing)
        return pairs;
    if (contents.outcome != RegularFile::Outcome::read)
        return std::nullopt;
    // A number beyond what a double holds (1e400) fails the parse too.
    const auto json = nlohmann::json::parse(contents.bytes, nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    const auto roots = json.find("roots");
    if (roots == json.end() || !roots->is_object())
        return std::nullopt;

    // Folders nest as deep as the file says; an explicit stack keeps a
    // deep file from running the worker out of its own. Nodes are pushed
    // in reverse, so they come off in file order, each before its children.
    std::vector<const nlohmann::json*> stack;
    for (const char* name : {"synced", "other", "bookmark_bar"}) {
        const auto root = roots->find(name);
        if (root != roots->end() && root->is_object())
            stack.push_back(&*root);
    }
    while (!stack.empty()) {
        const nlohmann::json& node = *stack.back();
        stack.pop_back();
        const auto type = node.find("type");
        const auto address = node.find("url");
        if (type != node.end() && *type == "url" && address != node.end() && address->is_string()) {
            const auto& text = address->get_ref<const std::string&>();
            if (auto url = web(text)) {
                const auto name = node.find("name");
                std::string title = name != node.end() && name->is_string() ? name->get<std::string>() : text;
                pairs.emplace_back(std::move(*url), std::move(title));
            }
        }
        const auto children = node.find("children");
        if (children == node.end() || !children->is_array())
            continue;
        bool allObjects = true;
        for (const auto& child : *children)
            allObjects = allObjects && child.is_object();
        if (!allObjects)
            continue;
        for (auto child = children->rbegin(); child != children->rend(); ++child)
            stack.push_back(&*child);
    }
    return pairs;
}

}  // namespace orvo
