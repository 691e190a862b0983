#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/Bang.h"
#include "notch/RankingSnapshot.h"
#include "platform/Url.h"
#include "platform/Uuid.h"

namespace orvo {

// The command bar's rows and completion for one typed text against one
// snapshot of the models. Everything is derived in the constructor or on
// request from those two; nothing is kept between keystrokes.
class CommandBarRanking {
  public:
    // What choosing a row does; the notch view carries it out.
    struct Search {
        std::string text;  // handed untrimmed to the store's open(), which resolves it
        bool operator==(const Search&) const = default;
    };
    struct SelectTab {
        Uuid tab;
        bool operator==(const SelectTab&) const = default;
    };
    struct Load {
        Url url;  // loaded straight into the notch's tab, then the bar closes
        bool operator==(const Load&) const = default;
    };
    // A row whose URL may not be loaded from the bar: choosing it does nothing.
    struct Refused {
        bool operator==(const Refused&) const = default;
    };
    using Action = std::variant<Search, SelectTab, Load, Refused>;

    struct Icon {
        enum class Kind { site, search, recent };
        Kind kind = Kind::search;
        std::string host;  // for site; may be ""
        bool operator==(const Icon&) const = default;
    };

    // One row of the list, identified by `id`.
    struct Entry {
        std::string id;       // "r", "p", "t", "b" or "h" followed by the term or the id
        std::string section;  // the header shown above each run of one section
        Icon icon;
        std::string typed;   // the leading part of a search row that matches the search text
        std::string rest;    // the rest of the text after `typed`; a title for other rows
        std::string detail;  // a host for tab, bookmark and history rows
        std::string hint;    // the right-hand hint
        Action action;
    };

    // One bang chip under the rows, shown for text that is neither a bang nor a site.
    struct Chip {
        std::string key;
        std::string name;
        std::string host;
        std::string tooltip;
        Search action;
    };

    CommandBarRanking(const RankingSnapshot& snapshot, std::string typed);

    const std::string& typed() const { return typed_; }
    const std::string& trimmed() const { return trimmed_; }
    const std::optional<Bang::Match>& bang() const { return bang_; }
    // The bang's query when there is a bang, else the trimmed text.
    const std::string& searchText() const;

    const std::optional<std::string>& topHit() const { return topHit_; }
    const std::vector<std::string>& recentSearches() const { return recentSearches_; }
    std::string ghost() const;
    std::vector<Entry> entries() const;

    std::string primaryTitle() const;
    std::string primarySubtitle() const;
    std::string primaryHost() const;
    // The primary row's action: the top hit's site, else a search of the typed text.
    Action primaryAction() const;

    // The bang chips, in their fixed order; empty when the chip row is hidden
    // (blank text, a bang, a private window, text that looks like a site).
    std::vector<Chip> chips() const;
    bool showsChipRow() const;
    // "Suggestions from Google", or "Suggestions are off".
    std::string suggestionsCaption() const;

    // The text the suggester is asked to correct: the bang's query or the typed text.
    std::string correctionSubject() const;
    // The typed text after choosing a correction: the bang's key, a blank and
    // the correction, or the correction alone.
    std::string corrected(std::string_view correction) const;

    // The bang keys offered as chips, in order.
    static const std::vector<std::string>& chipKeys();

  private:
    std::optional<std::string> computeTopHit() const;
    std::vector<std::string> computeRecentSearches() const;
    void addHistory(std::vector<Entry>& rows, const std::string& lowered) const;

    const RankingSnapshot& snapshot_;
    std::string typed_;
    std::string trimmed_;
    std::optional<Bang::Match> bang_;
    std::optional<std::string> topHit_;
    std::vector<std::string> recentSearches_;
};

}  // namespace orvo
