/*
 * Bounds a label's natural width and cuts longer text at the end.
 */
#include "kit/ElidedLabel.h"

namespace orvo {

void elideStoredText(Gtk::Label& label, int widthChars) {
    label.set_single_line_mode(true);
    label.set_ellipsize(Pango::EllipsizeMode::END);
    label.set_max_width_chars(widthChars);
}

}  // namespace orvo
