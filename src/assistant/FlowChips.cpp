/*
 * Builds a column of labels from a list of strings and reads the strings back from the labels,
 * which are the only place they are kept.
 */
#include "assistant/FlowChips.h"

#include <gtkmm/label.h>

namespace orvo {

FlowChips::FlowChips(const std::vector<std::string>& items) : Gtk::Box(Gtk::Orientation::VERTICAL, 6) {
    add_css_class("tavvi-flow-chips");
    auto* caption = Gtk::make_managed<Gtk::Label>("READ");
    caption->add_css_class("tavvi-caption");
    caption->set_halign(Gtk::Align::START);
    append(*caption);
    for (const auto& item : items) {
        auto* chip = Gtk::make_managed<Gtk::Label>();
        chip->set_text(item);
        chip->set_single_line_mode(true);
        chip->set_ellipsize(Pango::EllipsizeMode::END);
        chip->set_halign(Gtk::Align::START);
        chip->add_css_class("tavvi-chip");
        append(*chip);
    }
}

std::vector<std::string> FlowChips::items() const {
    std::vector<std::string> list;
    // The cast below relies on the constructor appending nothing but labels after the caption. A
    // chip cut short on screen still gives its full text.
    const Gtk::Widget* child = get_first_child();
    // The first child is the caption.
    for (child = child ? child->get_next_sibling() : nullptr; child; child = child->get_next_sibling())
        list.push_back(static_cast<const Gtk::Label*>(child)->get_text());
    return list;
}

}  // namespace orvo
