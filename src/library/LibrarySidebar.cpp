/*
 * Lays out a column with a caption, one button per section and a back button, and reports clicks
 * through two callbacks given at construction. A click on a section does not itself mark the
 * button: the owner does that through select(), so the mark follows the owner's state. The buttons
 * sit in an array in the order of LibrarySections::all, and indexOf() finds a section's place in
 * it.
 */
#include "library/LibrarySidebar.h"

#include "kit/DeskStyle.h"
#include "library/LibrarySections.h"
#include "platform/SymbolIcons.h"
#include "kit/AccessibleName.h"

namespace orvo {
namespace {

const char* const sheet = R"(
.library-sidebar { background-color: @desk_paper; padding: 16px; }
.library-caption { font-family: monospace; font-size: 10px; font-weight: 500; letter-spacing: 1px;
  color: @desk_muted; padding: 0 12px 8px 12px; }
button.library-section { background: none; border: none; outline: none; box-shadow: none; transition: none;
  border-radius: 12px; padding: 0 12px; min-height: 36px; font-size: 14px; color: @desk_muted; }
button.library-section.selected { background-color: #ffffff; color: @desk_ink;
  box-shadow: 0 3px 6px rgba(0, 0, 0, 0.06); }
button.library-back { background: none; border: none; outline: none; box-shadow: none; transition: none;
  padding: 0 12px; min-height: 34px; font-size: 13px; color: @desk_muted; }
)";

// A label with a symbol before its text, as the sidebar's buttons show them.
Gtk::Box* iconLabel(std::string_view symbol, std::string_view text) {
    // Managed widgets belong to the parent they are added to, so the caller must put the returned
    // box into one.
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name(SymbolIcons::iconName(symbol));
    box->append(*icon);
    box->append(*Gtk::make_managed<Gtk::Label>(std::string(text)));
    return box;
}

// The result is a slot of sections_, which has three places: a fourth section in `all` needs a
// longer array too. A section that is not in `all` gets slot 0.
std::size_t indexOf(LibrarySection section) {
    for (std::size_t i = 0; i < LibrarySections::all.size(); ++i)
        if (LibrarySections::all[i] == section)
            return i;
    return 0;
}

}  // namespace

LibrarySidebar::LibrarySidebar(std::function<void(LibrarySection)> choose, std::function<void()> back)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 2), choose_(std::move(choose)), backAction_(std::move(back)) {
    DeskStyle::addSheet("library-sidebar", sheet);
    add_css_class("library-sidebar");
    set_size_request(width, -1);
    // Set outright, so that a child's wish to expand does not spread to the sidebar and widen it.
    set_hexpand(false);

    caption_.set_text("LIBRARY");
    caption_.add_css_class("library-caption");
    caption_.set_xalign(0);
    append(caption_);

    for (LibrarySection section : LibrarySections::all) {
        Gtk::Button& button = sections_[indexOf(section)];
        button.add_css_class("library-section");
        button.set_focus_on_click(false);
        auto* label = iconLabel(LibrarySections::symbol(section), LibrarySections::title(section));
        label->set_halign(Gtk::Align::START);
        button.set_child(*label);
        // A button with a box inside is named by nothing it shows.
        AccessibleName::set(button, std::string(LibrarySections::title(section)));
        // The section is captured by value because the loop variable is gone by the time of a
        // click.
        button.signal_clicked().connect([this, section] { choose_(section); });
        append(button);
    }

    // Takes up the spare height, which keeps the back button at the bottom.
    spacer_.set_vexpand(true);
    append(spacer_);

    back_.add_css_class("library-back");
    back_.set_focus_on_click(false);
    back_.set_halign(Gtk::Align::START);
    back_.set_child(*iconLabel("arrow.left", "Back to the page"));
    AccessibleName::set(back_, "Back to the page");
    back_.signal_clicked().connect([this] {
        // Hiding the library takes the sidebar with it: the call runs from a
        // copy, and nothing of the sidebar is read after it.
        const auto back = backAction_;
        back();
    });
    append(back_);
}

// Goes over all the buttons, so the earlier mark comes off in the same pass and a repeated call
// changes nothing. The CSS class carries the look, and the accessible state tells assistive
// technologies the same.
void LibrarySidebar::select(LibrarySection section) {
    for (LibrarySection each : LibrarySections::all) {
        Gtk::Button& button = sections_[indexOf(each)];
        const bool selected = each == section;
        if (selected) {
            button.add_css_class("selected");
            gtk_accessible_update_state(GTK_ACCESSIBLE(button.gobj()), GTK_ACCESSIBLE_STATE_SELECTED, TRUE,
                                        -1);
        } else {
            button.remove_css_class("selected");
            // Puts the state back to its default instead of setting it to false.
            gtk_accessible_reset_state(GTK_ACCESSIBLE(button.gobj()), GTK_ACCESSIBLE_STATE_SELECTED);
        }
    }
}

Gtk::Button& LibrarySidebar::sectionButton(LibrarySection section) {
    return sections_[indexOf(section)];
}

}  // namespace orvo
