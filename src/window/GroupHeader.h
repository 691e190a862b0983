#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/entry.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/label.h>

#include "core/BrowserStore.h"
#include "platform/MainLoop.h"
#include "platform/Uuid.h"
#include "kit/SpringValue.h"
#include "kit/TurningIcon.h"
#include "window/FocusableBox.h"

namespace orvo {

// The line above a tab group's rows in the tab column: a dot in the group's
// colour, its name, the number of its tabs and a chevron. A click (or
// Return or Space while it has the keys) collapses or expands the group, a
// double click renames it in place (Return keeps the new name, Escape drops
// it), and its context menu renames, recolours, dissolves or closes the
// group, all through the store's group operations.
// The header looks its group up by id and follows the store.
class GroupHeader : public FocusableBox {
  public:
    static constexpr int spacing = 8;
    static constexpr int dotSize = 8;
    static constexpr int horizontalPadding = 10;
    static constexpr int minimumHeight = 28;
    static constexpr int topPadding = 6;
    static constexpr int chevronSize = 9;

    GroupHeader(BrowserStore& store, Uuid groupID, bool narrow);
    ~GroupHeader() override;

    // In a narrow column only the dot shows, centred.
    void setNarrow(bool narrow);
    bool narrow() const { return narrow_; }

    const Uuid& groupID() const { return groupID_; }
    // The group as last read from the store.
    const BrowserStore::TabGroup& group() const { return group_; }
    bool isEditing() const { return editing_; }
    // The rename field, shown while editing in a wide column.
    Gtk::Entry& nameField() { return field_; }
    // Points down while the group is expanded and to the trailing side
    // while it is collapsed.
    const TurningIcon& chevron() const { return chevron_; }

    // Puts the header into editing with the group's current name, the
    // field holding the keyboard focus.
    void startRenaming();

    // "Work group, 3 tabs".
    static std::string accessibilityLabel(const std::string& name, std::size_t tabCount);

  private:
    void buildMenu();
    void onPressed(int count);
    void onReleased(int count);
    void commitRename();
    void cancelRename();
    void update();
    void showState();
    void drawDot(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height) const;
    double chevronAngle() const;

    BrowserStore& store_;
    const Uuid groupID_;
    BrowserStore::TabGroup group_;
    std::size_t tabCount_ = 0;
    bool narrow_;
    bool editing_ = false;

    Gtk::Box row_{Gtk::Orientation::HORIZONTAL, spacing};
    Gtk::DrawingArea dot_;
    Gtk::Label name_;
    Gtk::Label count_;
    Gtk::Entry field_;
    Gtk::Box spacer_;
    TurningIcon chevron_;
    std::unique_ptr<SpringValue> turn_;

    Glib::RefPtr<Gtk::GestureClick> click_;
    // A single click counts once no second click can follow.
    Timer singleClick_;
};

}  // namespace orvo
