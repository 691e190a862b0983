#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm.h>

#include "kit/SpringValue.h"
#include "platform/Color.h"

namespace orvo {

// The rewind view's dots, one per visit, oldest first, wrapped onto as many
// lines as the width needs. The dot under the pointer grows from 6 to 10
// points on a spring; each dot's whole 10-point box takes the pointer and
// clicks, and its tooltip is the visit's title as plain text.
class RewindDots : public Gtk::Widget {
  public:
    struct Dot {
        Color color;
        std::string title;
    };

    explicit RewindDots(double width);
    ~RewindDots() override;

    // Replaces the dots; the highlighted one is kept by its position.
    void setDots(std::vector<Dot> dots);
    // Grows the dot at `index` and shrinks the others; none shrinks them all.
    void setHovered(std::optional<int> index);
    std::optional<int> hovered() const { return hovered_; }
    std::size_t count() const { return dots_.size(); }
    // The tooltip of dot `index`: the title as it stands.
    const std::string& tooltip(int index) const { return dots_.at(static_cast<std::size_t>(index)).title; }
    // The diameter dot `index` is drawn with now.
    double diameter(int index) const;

    // The pointer came over dot `index`, or off `index` (to a gap or out).
    std::function<void(int index)> onEnter;
    std::function<void(int index)> onLeave;
    std::function<void(int index)> onClick;

  protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation,
                       int forSize,
                       int& minimum,
                       int& natural,
                       int& minimumBaseline,
                       int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

  private:
    void pointerAt(std::optional<int> index);
    std::optional<int> dotAt(double x, double y) const;

    double width_;
    std::vector<Dot> dots_;
    std::vector<std::unique_ptr<SpringValue>> diameters_;
    std::optional<int> hovered_;
    // The dot the pointer is over, as the events tell it.
    std::optional<int> under_;
};

}  // namespace orvo
