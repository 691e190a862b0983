#pragma once

#include <string>

#include <gtkmm/image.h>
#include <gtkmm/widget.h>

namespace orvo::ShownChanges {

// Views follow their models by setting what they show on every change of
// the model, mostly to what they show already; these set only what differs.
//
// GTK asks the display where the pointer is (a round trip to the X server)
// whenever a shown widget's tooltip is set, changed or not. Returns whether
// the text changed.
bool setTooltip(Gtk::Widget& widget, const std::string& text);
// GTK looks a named icon up again and lays the window out anew whenever an
// image's icon is set, the same name or not. Returns whether it changed.
bool setIconName(Gtk::Image& image, const std::string& name);

}  // namespace orvo::ShownChanges
