#pragma once

#include <string_view>

#include "platform/Url.h"

// Small tests on typed text and URLs that the address notch, its command bar
// and the suggester share.
namespace orvo::NotchRules {

// Whether typed text looks like a site address rather than a search: after
// trimming horizontal white space, text that starts with "http" always does;
// otherwise one word with a dot in it that doesn't end with the dot.
bool looksLikeSite(std::string_view text);

// Whether a history or bookmark row may load the URL straight into the tab:
// only http, https, file and about pages. A "javascript:" bookmark brought
// in by an import, or any other scheme, would run or hand off something the
// user never typed, so such a row loads nothing.
bool isLoadableFromRow(const Url& url);

}  // namespace orvo::NotchRules
