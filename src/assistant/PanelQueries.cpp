/*
 * Plain functions over the field's text and the store, with no state of their own. mentionQuery
 * and withoutMentionWord both go by the last "@", so the word that is looked up is also the word
 * that is cut once a tab is picked; mentionable turns the query between them into tabs.
 */
#include "assistant/PanelQueries.h"

#include <algorithm>

#include "core/BrowserTab.h"
#include "platform/Unicode.h"

namespace orvo::PanelQueries {

namespace {

constexpr std::size_t mentionListLength = 6;

}  // namespace

std::optional<std::string> skillQuery(std::string_view text) {
    if (text.empty() || text.front() != '/' || text.find(' ') != std::string_view::npos)
        return std::nullopt;
    return std::string(text.substr(1));
}

std::optional<std::string> mentionQuery(std::string_view text) {
    const auto at = text.rfind('@');
    if (at == std::string_view::npos)
        return std::nullopt;
    const std::string_view query = text.substr(at + 1);
    if (query.find(' ') != std::string_view::npos)
        return std::nullopt;
    // The blank keeps an address such as "me@site" from counting as a mention: its "@" follows an
    // "e".
    if (at > 0 && text[at - 1] != ' ')
        return std::nullopt;
    return std::string(query);
}

std::vector<BrowserStore::TabPtr> mentionable(const BrowserStore& store,
                                              const std::vector<Uuid>& mentions,
                                              std::string_view query) {
    const std::string lower = Unicode::lowercased(query);
    const auto& activeID = store.activeID.get();
    std::vector<BrowserStore::TabPtr> offered;
    for (const auto& tab : store.tabs.get()) {
        // Counts offered tabs, so those skipped below don't use up the six places.
        if (offered.size() == mentionListLength)
            break;
        if (tab->isNewTab() || (activeID && tab->id() == *activeID))
            continue;
        if (std::find(mentions.begin(), mentions.end(), tab->id()) != mentions.end())
            continue;
        // An empty query, as after a bare "@", lets every remaining tab through.
        if (!lower.empty() && Unicode::lowercased(tab->title()).find(lower) == std::string::npos &&
            tab->displayHost().find(lower) == std::string::npos)
            continue;
        offered.push_back(tab);
    }
    return offered;
}

std::string withoutMentionWord(std::string_view text) {
    const auto at = text.rfind('@');
    return std::string(at == std::string_view::npos ? text : text.substr(0, at));
}

}  // namespace orvo::PanelQueries
