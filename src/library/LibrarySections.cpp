/*
 * Keeps the fixed names and texts of each section in one record, which info() picks and the
 * accessors read field by field. fromRawValue() goes the other way by trying the sections in
 * `all`, so a section missing there is not found.
 */
#include "library/LibrarySections.h"

#include "platform/Unicode.h"

namespace orvo::LibrarySections {
namespace {

struct Info {
    std::string_view raw;
    std::string_view title;
    std::string_view symbol;
    std::string_view empty;
};

// The records are static and view string literals, so the reference and the views taken from it
// stay valid while the program runs.
const Info& info(LibrarySection section) {
    static const Info history{"history", "History", "clock.arrow.circlepath",
                              "No pages yet. Pages you visit show up here for 30 days."};
    static const Info bookmarks{
        "bookmarks", "Bookmarks", "star",
        "No bookmarks yet. Press Ctrl+D, or click the star in the notch, to keep a page."};
    static const Info closed{"closed", "Recently closed", "xmark.square",
                             "Tabs you close in this window show up here."};
    switch (section) {
        case LibrarySection::bookmarks:
            return bookmarks;
        case LibrarySection::closed:
            return closed;
        case LibrarySection::history:
            break;
    }
    return history;
}

}  // namespace

std::string_view rawValue(LibrarySection section) {
    return info(section).raw;
}

std::optional<LibrarySection> fromRawValue(std::string_view text) {
    for (LibrarySection section : all)
        if (rawValue(section) == text)
            return section;
    return std::nullopt;
}

std::string_view title(LibrarySection section) {
    return info(section).title;
}

std::string_view symbol(LibrarySection section) {
    return info(section).symbol;
}

std::string_view emptyText(LibrarySection section) {
    return info(section).empty;
}

std::string placeholder(LibrarySection section) {
    // The closed section's title "Recently closed" gives "Search recently closed".
    return "Search " + Unicode::lowercased(title(section));
}

}  // namespace orvo::LibrarySections
