#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/LibrarySection.h"

// What the library shows for each of its sections: names, texts and the
// sidebar's symbol.
namespace orvo::LibrarySections {

// The sections in sidebar order.
inline constexpr std::array<LibrarySection, 3> all = {LibrarySection::history, LibrarySection::bookmarks,
                                                      LibrarySection::closed};

// The case name: "history", "bookmarks" or "closed".
std::string_view rawValue(LibrarySection section);
// The section of exactly one of the three case names; none for any other text.
std::optional<LibrarySection> fromRawValue(std::string_view text);

std::string_view title(LibrarySection section);
// The system symbol name of the sidebar's icon.
std::string_view symbol(LibrarySection section);
// What the list shows while it has no row.
std::string_view emptyText(LibrarySection section);
// "Search " and the title in lower case.
std::string placeholder(LibrarySection section);

}  // namespace orvo::LibrarySections
