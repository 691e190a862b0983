#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/BrowserStore.h"
#include "platform/Uuid.h"

// What the assistant panel reads out of the text in its field: a skill typed
// after "/" and a tab named after "@".
namespace orvo::PanelQueries {

// The skill being typed: the text after a leading "/" while the text holds
// no blank; none otherwise.
std::optional<std::string> skillQuery(std::string_view text);

// The tab name being typed after the last "@", when that "@" starts the
// text or follows a blank and no blank follows it; none otherwise.
std::optional<std::string> mentionQuery(std::string_view text);

// The tabs the "@" list offers for the query, at most six, in the store's
// order: not the new-tab page, not the active tab, not already mentioned,
// and with the query in the title (lower-cased) or in the host.
std::vector<BrowserStore::TabPtr> mentionable(const BrowserStore& store,
                                              const std::vector<Uuid>& mentions,
                                              std::string_view query);

// The text once its "@" word has become a chip: everything before the last
// "@"; the text itself when it has none.
std::string withoutMentionWord(std::string_view text);

}  // namespace orvo::PanelQueries
