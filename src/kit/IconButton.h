#pragma once

#include "kit/IconButtonStyle.h"
#include "kit/StyledButton.h"

namespace orvo {

// A circular button for a symbol, filled with the accent while active.
class IconButton : public StyledButton {
  public:
    explicit IconButton(IconButtonStyle style);

    IconButtonStyle style() const { return style_; }
    void setActive(bool active);

  protected:
    void paintFill(const Glib::RefPtr<Gtk::Snapshot>& snapshot, const Box& box) override;
    bool insideShape(double x, double y, double width, double height) const override;

  private:
    IconButtonStyle style_;
};

}  // namespace orvo
