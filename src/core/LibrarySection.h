#pragma once

namespace orvo {

// The sections of the library that the page area can show in place of the
// page; the library view names this type as its own Section.
enum class LibrarySection { history, bookmarks, closed };

}  // namespace orvo
