#pragma once

#include <array>
#include <functional>

#include <gtkmm.h>

#include "core/LibrarySection.h"

namespace orvo {

// The library's sidebar: the "LIBRARY" caption, one button per section with
// the selected one raised on a white ground, and "Back to the page" at the
// bottom.
class LibrarySidebar : public Gtk::Box {
  public:
    static constexpr int width = 220;

    LibrarySidebar(std::function<void(LibrarySection)> choose, std::function<void()> back);

    // Marks the section's button as the selected one.
    void select(LibrarySection section);

    Gtk::Button& sectionButton(LibrarySection section);
    Gtk::Button& backButton() { return back_; }

  private:
    const std::function<void(LibrarySection)> choose_;
    const std::function<void()> backAction_;
    Gtk::Label caption_;
    std::array<Gtk::Button, 3> sections_;
    Gtk::Box spacer_;
    Gtk::Button back_;
};

}  // namespace orvo
