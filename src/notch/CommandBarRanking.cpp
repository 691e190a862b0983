/*
 * Ranks typed text against a snapshot of visits, bookmarks, tabs and predictions, and yields the
 * rows, the inline completion, the primary choice and the bang chips. The constructor works out
 * three results once, the bang, the top hit and the recent searches, and the const methods build
 * on them, so the completion, the rows and the titles agree with each other. Rows and chips only
 * carry an action as a value; nothing is carried out here. The snapshot is held by reference, so
 * it must outlive the object and stay unchanged while the object is in use.
 */
#include "notch/CommandBarRanking.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "notch/NotchRules.h"
#include "platform/Dates.h"
#include "platform/Unicode.h"

namespace orvo {
namespace {

std::string lowered(std::string_view text) {
    return Unicode::lowercased(text);
}

// Compares bytes, so both sides must be lowercased by the caller. An empty needle is found in
// every string; callers rule out blank text first.
bool contains(const std::string& lowered, const std::string& needle) {
    return lowered.find(needle) != std::string::npos;
}

// Lowercases `text` only: a needle with a capital letter in it would never match.
bool startsWithIgnoringCase(std::string_view text, std::string_view needle) {
    return lowered(text).starts_with(needle);
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return lowered(a) == lowered(b);
}

// The host a row shows: the percent-encoded host, "www." kept, "" without one.
std::string encodedHost(const Url& url) {
    return url.percentEncodedHost().value_or("");
}

// Splits a search row's text into the part that matches the search text and the rest.
void splitTyped(CommandBarRanking::Entry& entry, const std::string& term, const std::string& search) {
    // The cut is counted in characters, not bytes, and taken from the term, which keeps its own
    // capitals: the search "wea" splits "Weather Oslo" into "Wea" and "ther Oslo".
    if (!search.empty() && startsWithIgnoringCase(term, lowered(search))) {
        entry.typed = Unicode::prefix(term, Unicode::characterCount(search));
        entry.rest = term.substr(entry.typed.size());
    } else {
        entry.typed.clear();
        entry.rest = term;
    }
}

}  // namespace

// `trimmed_` is made from the member `typed_`, because the parameter has been moved from by then;
// this relies on `typed_` being declared first in the class.
CommandBarRanking::CommandBarRanking(const RankingSnapshot& snapshot, std::string typed)
    : snapshot_(snapshot), typed_(std::move(typed)), trimmed_(Unicode::trimmedOfSpaces(typed_)) {
    // The bang has to be parsed before the recent searches are computed, since they read it
    // through searchText().
    bang_ = Bang::parse(typed_);
    topHit_ = computeTopHit();
    recentSearches_ = computeRecentSearches();
}

const std::string& CommandBarRanking::searchText() const {
    return bang_ ? bang_->query : trimmed_;
}

// Finds the known host that best continues the text. Each visit, bookmark and tab adds one to its
// host: with "git" typed, two visits and a bookmark give github.com 3, which beats gitlab.com with
// one visit. Text under two characters, or with a blank or a slash inside, gets no top hit.
std::optional<std::string> CommandBarRanking::computeTopHit() const {
    const std::string t = lowered(trimmed_);
    if (Unicode::characterCount(t) < 2 || t.find_first_of(" /") != std::string::npos)
        return std::nullopt;

    // Only hosts that start with the text are counted, so the table stays as
    // small as the candidates.
    std::unordered_map<std::string_view, int> counts;
    // A host must be longer than the text, so a host typed in full is not its own top hit. The
    // table's keys are views into the snapshot's strings, which is why the winner is copied on
    // return.
    auto count = [&](const std::string& host) {
        if (host.size() > t.size() && host.starts_with(t))
            ++counts[host];
    };
    for (const auto& visit : snapshot_.visits)
        count(visit.siteKey);
    for (const auto& bookmark : snapshot_.bookmarks)
        count(bookmark.siteKey);
    for (const auto& tab : snapshot_.tabs)
        count(tab.siteKey);

    // The highest count wins, then the shorter host; equal hosts of equal
    // length fall to alphabetical order so the answer never depends on the table.
    const std::pair<const std::string_view, int>* best = nullptr;
    // Example of a full tie: github.com and gitlab.com, both counted twice and both ten characters
    // long, give github.com, as "h" sorts before "l".
    for (const auto& entry : counts) {
        if (!best || entry.second > best->second ||
            (entry.second == best->second &&
             (entry.first.size() < best->first.size() ||
              (entry.first.size() == best->first.size() && entry.first < best->first))))
            best = &entry;
    }
    if (!best)
        return std::nullopt;
    return std::string(best->first);
}

// Walks the visits from the back and keeps up to three terms for blank text, or up to two that
// continue the search text. With "rust" typed and the terms "rust book", "Rust Book", "rust"
// stored in that order, "rust" is passed over as already typed, "Rust Book" is kept and "rust
// book" counts as its repeat.
std::vector<std::string> CommandBarRanking::computeRecentSearches() const {
    const std::string needle = lowered(searchText());
    const std::size_t limit = needle.empty() ? 3 : 2;
    std::vector<std::string> terms;
    std::unordered_set<std::string> seen;
    for (auto visit = snapshot_.visits.rbegin(); visit != snapshot_.visits.rend(); ++visit) {
        const auto& term = visit->searchTerm;
        if (!term)
            continue;
        std::string lower = lowered(*term);
        if (!needle.empty() && (!lower.starts_with(needle) || lower == needle))
            continue;
        // `lower` is moved into the set here, so the comparisons with the needle have to come
        // before this.
        if (!seen.insert(std::move(lower)).second)
            continue;
        terms.push_back(*term);
        if (terms.size() == limit)
            break;
    }
    return terms;
}

// Returns only the part to add after the cursor: "gith" with the top hit github.com gives
// "ub.com". The top hit is tried first, then recent searches, then predictions. The text is
// compared untrimmed, so a leading blank counts as part of what a candidate must start with.
std::string CommandBarRanking::ghost() const {
    if (trimmed_.empty() || typed_.ends_with(' ') || bang_)
        return "";
    const std::string needle = lowered(typed_);
    const std::size_t needleCount = Unicode::characterCount(needle);
    auto completes = [&](const std::string& candidate) {
        return lowered(candidate).starts_with(needle) && Unicode::characterCount(candidate) > needleCount;
    };
    // The prefix is measured in characters and its size in bytes gives the offset, so a multi-byte
    // letter is never cut in half.
    auto rest = [&](const std::string& candidate) {
        return candidate.substr(Unicode::prefix(candidate, Unicode::characterCount(typed_)).size());
    };
    if (topHit_ && completes(*topHit_))
        return rest(*topHit_);
    for (const auto& term : recentSearches_)
        if (completes(term))
            return rest(term);
    for (const auto& prediction : snapshot_.predictions)
        if (completes(prediction))
            return rest(prediction);
    return "";
}

// The order of the blocks below is the order of the rows: recent searches, predictions, open tabs,
// bookmarks, history.
std::vector<CommandBarRanking::Entry> CommandBarRanking::entries() const {
    std::vector<Entry> rows;
    const std::string& search = searchText();
    // Put back in front of the term when a row is chosen: with "!w ca" typed, the row "cats"
    // searches for "!w cats", not plain "cats".
    const std::string prefix = bang_ ? std::string(bang_->bang.key) + " " : "";

    const auto& recent = recentSearches_;
    for (const auto& term : recent) {
        Entry entry{"r" + term, "Searches", {Icon::Kind::recent, ""}};
        splitTyped(entry, term, search);
        entry.hint = "Searched before";
        entry.action = Search{prefix + term};
        rows.push_back(std::move(entry));
    }

    if (!search.empty()) {
        // Recent searches and predictions share six rows, so two recent ones leave room for four
        // predictions. The min() keeps the unsigned subtraction from wrapping.
        std::size_t room = 6 - std::min<std::size_t>(6, recent.size());
        for (const auto& prediction : snapshot_.predictions) {
            if (room == 0)
                break;
            // A prediction already listed as a recent search is skipped without using up room, so
            // a later one can take its place.
            const bool repeated = std::any_of(recent.begin(), recent.end(), [&](const std::string& term) {
                return equalIgnoringCase(term, prediction);
            });
            if (repeated)
                continue;
            Entry entry{"p" + prediction, "Searches", {Icon::Kind::search, ""}};
            splitTyped(entry, prediction, search);
            entry.action = Search{prefix + prediction};
            rows.push_back(std::move(entry));
            --room;
        }
    }

    const std::string lower = lowered(search);
    // Tabs and bookmarks need text to match, and a bang's query is meant for the bang's own site,
    // so neither case lists them.
    if (!lower.empty() && !bang_) {
        std::size_t tabs = 0;
        for (const auto& tab : snapshot_.tabs) {
            if (tabs == 2)
                break;
            // The notch's own tab is already in front, so a row to switch to it would lead
            // nowhere.
            if (snapshot_.notchTab && tab.id == *snapshot_.notchTab)
                continue;
            if (!contains(tab.loweredTitle, lower) && !contains(tab.loweredHost, lower))
                continue;
            rows.push_back({"t" + tab.id.string(),
                            "Open tabs",
                            {Icon::Kind::site, tab.host},
                            "",
                            tab.title,
                            tab.host,
                            "Switch to tab",
                            SelectTab{tab.id}});
            ++tabs;
        }

        std::size_t bookmarks = 0;
        for (const auto& bookmark : snapshot_.bookmarks) {
            if (bookmarks == 2)
                break;
            if (!contains(bookmark.loweredTitle, lower) && !contains(bookmark.loweredURL, lower))
                continue;
            const std::string host = encodedHost(bookmark.url);
            // Starts as Refused, so a bookmark gets a Load only after its URL has passed the
            // check; the row is listed either way.
            Action action = Refused{};
            if (NotchRules::isLoadableFromRow(bookmark.url))
                action = Load{bookmark.url};
            rows.push_back({"b" + bookmark.id.string(),
                            "Bookmarks",
                            {Icon::Kind::site, host},
                            "",
                            bookmark.title,
                            host,
                            "Bookmark",
                            std::move(action)});
            ++bookmarks;
        }
    }

    // Runs for blank text too, which is when the "Earlier today" rows are made.
    if (!bang_)
        addHistory(rows, lower);
    return rows;
}

// `lower` is the lowercased search text. When it is empty, up to four of today's visits are
// listed; otherwise up to three visits whose title or URL contains it.
void CommandBarRanking::addHistory(std::vector<Entry>& rows, const std::string& lower) const {
    auto add = [&](const RankingSnapshot::Visit& visit, const char* section) {
        const std::string host = encodedHost(visit.url);
        Action action = Refused{};
        if (NotchRules::isLoadableFromRow(visit.url))
            action = Load{visit.url};
        rows.push_back({"h" + visit.id.string(),
                        section,
                        {Icon::Kind::site, host},
                        "",
                        visit.title,
                        host,
                        Dates::timeOfDay(visit.date),
                        std::move(action)});
    };

    const auto& visits = snapshot_.visits;
    if (lower.empty()) {
        std::size_t taken = 0;
        for (auto visit = visits.rbegin(); visit != visits.rend() && taken < 4; ++visit) {
            // Older visits are skipped rather than ending the loop, so the result does not depend
            // on the visits being strictly sorted by date.
            if (visit->date < snapshot_.startOfToday)
                continue;
            add(*visit, "Earlier today");
            ++taken;
        }
        return;
    }

    // Points at URLs inside the snapshot, and its size doubles as the row count for the limit of
    // three.
    std::vector<const Url*> shown;
    for (auto visit = visits.rbegin(); visit != visits.rend() && shown.size() < 3; ++visit) {
        if (!contains(visit->loweredTitle, lower) && !contains(visit->loweredURL, lower))
            continue;
        // Visits that were searches are left to the "Searches" section.
        if (visit->searchTerm)
            continue;
        // A page visited several times gets one row, from its visit nearest the end of the list.
        const bool repeated =
            std::any_of(shown.begin(), shown.end(), [&](const Url* url) { return *url == visit->url; });
        if (repeated)
            continue;
        shown.push_back(&visit->url);
        add(*visit, "History");
    }
}

// The cases are tried in the same order as in primarySubtitle(), so the two lines describe the
// same choice; change them together.
std::string CommandBarRanking::primaryTitle() const {
    if (topHit_)
        return "Go to " + *topHit_;
    if (NotchRules::looksLikeSite(typed_))
        return "Go to " + trimmed_;
    if (bang_)
        return "Search " + std::string(bang_->bang.name) + " for \u201C" + bang_->query + "\u201D";
    return "Search \u201C" + trimmed_ + "\u201D";
}

std::string CommandBarRanking::primarySubtitle() const {
    if (topHit_)
        return "You've been here before";
    if (NotchRules::looksLikeSite(typed_))
        return "Open the site";
    if (bang_)
        return std::string(bang_->bang.host);
    return std::string(Prefs::name(snapshot_.engine)) + " Search";
}

// Empty when the text looks like a site but has neither a top hit nor a bang.
std::string CommandBarRanking::primaryHost() const {
    if (topHit_)
        return *topHit_;
    if (bang_)
        return std::string(bang_->bang.host);
    if (NotchRules::looksLikeSite(typed_))
        return "";
    return std::string(Prefs::searchDomain(snapshot_.engine));
}

CommandBarRanking::Action CommandBarRanking::primaryAction() const {
    if (topHit_)
        if (auto url = Url::parse("https://" + *topHit_))
            return Load{*url};
    return Search{typed_};
}

bool CommandBarRanking::showsChipRow() const {
    return !trimmed_.empty() && !bang_ && !snapshot_.isPrivate && !NotchRules::looksLikeSite(typed_);
}

std::vector<CommandBarRanking::Chip> CommandBarRanking::chips() const {
    std::vector<Chip> chips;
    if (!showsChipRow())
        return chips;
    for (const auto& key : chipKeys()) {
        const auto& all = Bang::all();
        auto bang = std::find_if(all.begin(), all.end(), [&](const Bang& b) { return b.key == key; });
        // A key without an entry in the bang table gives no chip, and the others keep their order.
        if (bang == all.end())
            continue;
        const std::string name(bang->name);
        // The trimmed text leaves exactly one blank after the key: " cats" becomes "!w cats".
        chips.push_back({key, name, std::string(bang->host), "Search " + name + " (type " + key + " first)",
                         Search{key + " " + trimmed_}});
    }
    return chips;
}

std::string CommandBarRanking::suggestionsCaption() const {
    if (!snapshot_.suggestionsOn)
        return "Suggestions are off";
    return "Suggestions from " + std::string(Prefs::name(snapshot_.engine));
}

std::string CommandBarRanking::correctionSubject() const {
    return bang_ ? bang_->query : typed_;
}

// Counterpart of correctionSubject(): the bang's key was left out of the text to correct and is
// put back here, so "!w ctas" corrected to "cats" becomes "!w cats".
std::string CommandBarRanking::corrected(std::string_view correction) const {
    if (bang_)
        return std::string(bang_->bang.key) + " " + std::string(correction);
    return std::string(correction);
}

// Built on the first call and kept until the program ends, so the reference stays valid.
const std::vector<std::string>& CommandBarRanking::chipKeys() {
    static const std::vector<std::string> keys{"!w", "!yt", "!m", "!gh"};
    return keys;
}

}  // namespace orvo
