#pragma once

#include <gtkmm/widget.h>

#include "kit/BlurFade.h"
#include "kit/SpringValue.h"

namespace orvo {

// A container of one child that inserts and removes it with the kit's
// blur-and-fade transition: growing from 97 % at its top edge while it
// sharpens and fades in, and the reverse. Once hidden the child is taken out
// of the layout.
class BlurFadeRevealer : public Gtk::Widget {
  public:
    BlurFadeRevealer();
    ~BlurFadeRevealer() override;

    void setChild(Gtk::Widget& child);
    Gtk::Widget* child() const;

    bool revealed() const { return revealed_; }
    // Shows or hides the child along the spring.
    void setRevealed(bool revealed, const Spring& spring);
    // Shows or hides the child at once, with no transition.
    void setRevealedAtOnce(bool revealed);
    // The transition's progress, 0 hidden to 1 shown.
    double progress() const { return progress_.value(); }

  protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

  private:
    void releaseChild();
    static void onChildFinalized(gpointer self, GObject* child);

    GtkWidget* child_ = nullptr;
    bool revealed_ = false;
    SpringValue progress_;
};

}  // namespace orvo
