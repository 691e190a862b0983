#pragma once

#include <string>
#include <vector>

#include <gtkmm/box.h>

namespace orvo {

// The titles of the pages read for an answer: the caption "READ", then one
// chip per title, in order.
class FlowChips : public Gtk::Box {
  public:
    explicit FlowChips(const std::vector<std::string>& items);

    // The chips' texts, in order.
    std::vector<std::string> items() const;
};

}  // namespace orvo
