#pragma once

#include <glibmm/extraclassinit.h>
#include <gtkmm/box.h>

namespace orvo {

// A box that takes the keyboard focus itself once focusable, before its
// children, as a plain widget does: GTK 4's boxes hand Tab and grab_focus on
// to their children and never hold the focus themselves. The class deriving
// from it names its own GType (Glib::ObjectBase("…") in its constructor),
// so that only its instances focus this way.
class FocusableBox : public Glib::ExtraClassInit, public Gtk::Box {
  protected:
    FocusableBox(Gtk::Orientation orientation, int spacing);

  private:
    static void classInit(void* klass, void* data);
};

}  // namespace orvo
