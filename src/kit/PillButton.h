#pragma once

#include "kit/PillButtonStyle.h"
#include "kit/StyledButton.h"

namespace orvo {

// A button with the pill look of the given kind.
class PillButton : public StyledButton {
  public:
    explicit PillButton(PillButtonStyle::Kind kind, const Glib::ustring& label = {});

    PillButtonStyle style() const { return style_; }

  protected:
    void paintFill(const Glib::RefPtr<Gtk::Snapshot>& snapshot, const Box& box) override;
    bool insideShape(double x, double y, double width, double height) const override;

  private:
    PillButtonStyle style_;
};

}  // namespace orvo
