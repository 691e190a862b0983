#pragma once

#include <functional>
#include <optional>

#include <gtkmm.h>

#include "kit/SiteIcon.h"
#include "library/LibraryRows.h"

namespace orvo {

// One row of the library's list: the site's icon, the title, the host in
// faint text and, at the trailing end, the row's detail (the time of a visit
// or a closing, a bookmark's host). A click opens the row's page; the list
// gives it its menu. Rows are reused: bind() shows another entry.
class LibraryRow : public Gtk::Button {
  public:
    // What the row's click and its menu do with its entry.
    struct Actions {
        std::function<void(const LibraryEntry&)> open;
        std::function<void(const LibraryEntry&)> openInNewTab;
        std::function<void(const LibraryEntry&)> copyLink;
        std::function<void(const LibraryEntry&)> remove;
    };

    explicit LibraryRow(const Actions& actions);

    void bind(const LibraryEntry& entry);
    // The row no longer stands for any entry.
    void unbind() { entry_.reset(); }
    const std::optional<LibraryEntry>& entry() const { return entry_; }

    // The detail the row shows at its trailing end for an entry.
    static std::string detail(const LibraryEntry& entry);
    // The text of the row's labels, for tests: title, host and detail.
    std::string shownTitle() const { return title_.get_text(); }
    std::string shownHost() const { return host_.get_text(); }
    std::string shownDetail() const { return detail_.get_text(); }

  private:
    const Actions& actions_;
    std::optional<LibraryEntry> entry_;
    Gtk::Box content_{Gtk::Orientation::HORIZONTAL, 12};
    SiteIcon icon_;
    Gtk::Label title_;
    Gtk::Label host_;
    Gtk::Box spacer_;
    Gtk::Label detail_;
};

}  // namespace orvo
