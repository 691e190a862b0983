#pragma once

#include <gtkmm.h>

namespace orvo {

class Defaults;

// A plain message at the foot of a browser window while stored bookmarks and
// settings can't be read or written, so a change that wasn't kept is never a
// silent loss. It shows the defaults' trouble as it stands; OK dismisses it
// in every window, and only the next failure after a write went through
// brings it back.
class StoredDataNotice : public Gtk::Revealer {
  public:
    static constexpr int bottom = 24;

    explicit StoredDataNotice(Defaults& defaults);
    ~StoredDataNotice() override;

    bool isShown() const { return get_reveal_child(); }
    std::string text() const { return message_.get_text(); }
    Gtk::Button& okButton() { return ok_; }

  private:
    void update();

    Defaults& defaults_;
    Gtk::Box card_{Gtk::Orientation::HORIZONTAL, 12};
    Gtk::Label message_;
    Gtk::Button ok_{"OK"};
    sigc::connection troubleChanged_;
};

}  // namespace orvo
