#pragma once

#include <glibmm/extraclassinit.h>
#include <gtkmm/scrolledwindow.h>

namespace orvo {

class ScrollAreaFocus : public Glib::ExtraClassInit {
  protected:
    ScrollAreaFocus();

  private:
    static void classInit(void* klass, void* data);
};

// A scroll area that is no Tab stop of its own: the keys go to what it
// holds, and on past it when it holds nothing that takes them. (GTK's own
// takes the keys itself when nothing in it can, to scroll by keys; made
// unfocusable, it then keeps Tab from going on at all.)
class ScrollArea : public ScrollAreaFocus, public Gtk::ScrolledWindow {
  public:
    ScrollArea();
};

}  // namespace orvo
