#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtkmm.h>

#include "core/Profile.h"
#include "core/ProfileStore.h"
#include "settings/ProfileEditorLook.h"

namespace orvo {

// The sheet in which a profile is made or changed: a name, one of the twelve
// looks, an icon found by search, and a live preview of a window in that
// look. It writes nothing until Save.
class ProfileEditor : public Gtk::Window {
  public:
    using Done = std::function<void(std::optional<Profile> saved)>;

    // A modal editor over `parent` for `original` (none: a new profile).
    // `done` is called once, with the saved profile or none after Cancel.
    static std::unique_ptr<ProfileEditor> make(ProfileStore& profiles,
                                               std::optional<Profile> original,
                                               Gtk::Window* parent,
                                               Done done);

    ProfileEditor(ProfileStore& profiles, std::optional<Profile> original, Done done);
    ~ProfileEditor() override;

    // The name as saved: white space at both ends removed (not line
    // breaks), "New profile" when nothing is left.
    static std::string shownName(std::string_view name);
    // The look proposed for the next new profile of a list of `count`.
    static int proposedColor(std::size_t count);
    // The catalogue's symbols whose keywords or name hold every term of the
    // search, in catalogue order.
    static std::vector<std::string_view> icons(std::string_view search);

    void save();
    void cancel();

    // The parts, as they stand.
    Gtk::Label& title() { return title_; }
    Gtk::Widget& preview() { return preview_; }
    // The preview's window buttons at its leading and trailing ends.
    Gtk::Box& previewLeadingControls() { return leadingControls_; }
    Gtk::Box& previewTrailingControls() { return trailingControls_; }
    Gtk::Entry& nameField() { return name_; }
    Gtk::Entry& searchField() { return search_; }
    Gtk::Label& iconCaption() { return iconCaption_; }
    Gtk::Button& swatch(int index) { return swatches_[static_cast<std::size_t>(index)]; }
    // The icon cells on show, in order.
    const std::vector<Gtk::Button*>& iconCells() const { return cells_; }
    Gtk::Button& primaryButton() { return primary_; }
    Gtk::Button& cancelButton() { return cancel_; }
    const std::string& icon() const { return icon_; }
    int color() const { return color_; }
    // The colours of the parts drawn in the chosen look, as they move to it.
    const ProfileEditorLook& look() const { return look_; }

  private:
    void buildPreview();
    void updateControls();
    void buildForm();
    void updateLook(bool animated);
    void updateName();
    void updateIcons();
    void finish(std::optional<Profile> saved);

    ProfileStore& profiles_;
    std::optional<Profile> original_;
    Done done_;
    std::string icon_;
    int color_ = 0;

    Gtk::Box row_{Gtk::Orientation::HORIZONTAL, 28};
    // The preview.
    Gtk::Box preview_{Gtk::Orientation::VERTICAL, 8};
    // The window buttons, at the ends where this desktop puts them.
    Gtk::Box controls_{Gtk::Orientation::HORIZONTAL, 0};
    Gtk::Box leadingControls_{Gtk::Orientation::HORIZONTAL, 5};
    Gtk::Box trailingControls_{Gtk::Orientation::HORIZONTAL, 5};
    sigc::connection layoutChanged_;
    Gtk::Box previewBody_{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Box side_{Gtk::Orientation::VERTICAL, 4};
    Gtk::Box sideLabel_{Gtk::Orientation::HORIZONTAL, 4};
    Gtk::Image sideSymbol_;
    Gtk::Label sideName_;
    Gtk::Box page_;
    Gtk::Box badge_;
    Gtk::Image badgeSymbol_;
    // The form.
    Gtk::Box form_{Gtk::Orientation::VERTICAL, 18};
    Gtk::Label title_;
    Gtk::Entry name_;
    std::array<Gtk::Button, 12> swatches_;
    Gtk::Label iconCaption_;
    Gtk::Entry search_;
    Gtk::ScrolledWindow scroller_;
    Gtk::Grid grid_;
    std::vector<Gtk::Button*> cells_;
    Gtk::Button cancel_{"Cancel"};
    Gtk::Button primary_;
    // Last, so that it stops its animation before the parts it colours go.
    ProfileEditorLook look_{*this};
};

}  // namespace orvo
