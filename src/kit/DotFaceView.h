#pragma once

#include <chrono>
#include <optional>

#include <gtkmm/widget.h>

#include "kit/DotFaceModel.h"
#include "kit/TickingWidget.h"
#include "kit/TimelineClock.h"
#include "platform/Color.h"
#include "platform/MainLoop.h"

namespace orvo {

// The assistant's face: an 11 x 13 matrix of dots showing a mood, redrawn
// by the shared timeline clock while it is on screen. Callers choose the mood
// and the size of the dots; accent dots take the accent of the widget tree.
// With animations off it shows one still frame of its mood.
class DotFaceView : public TickingWidget {
  public:
    using Clock = TimelineClock::Clock;

    // A passing mood shown in place of `mood` until a moment.
    struct Reaction {
        Mood mood;
        Clock::time_point until;
    };

    DotFaceView(Mood mood,
                double dot,
                double gap,
                int lookX = 0,
                std::optional<Clock::time_point> revealFrom = std::nullopt,
                std::optional<Reaction> reaction = std::nullopt);

    Mood mood() const { return mood_; }
    void setMood(Mood mood);
    void setLookX(int lookX);
    void setRevealFrom(std::optional<Clock::time_point> revealFrom);
    void setReaction(std::optional<Reaction> reaction);

    // What a frame at `now` shows.
    static Mood shownMood(Mood mood, const std::optional<Reaction>& reaction, Clock::time_point now);
    static double revealRadius(const std::optional<Clock::time_point>& revealFrom, Clock::time_point now);
    // The face clock in ticks, nine a second, from seconds since the start
    // of 2001 (UTC) reduced modulo 100000.
    static double faceClock(Clock::time_point now);
    // The face clock of the still frame: eyes open, nothing half-way.
    static constexpr double stillClock = 4.0;

    static double width(double dot, double gap) { return 13 * dot + 12 * gap; }
    static double height(double dot, double gap) { return 11 * dot + 10 * gap; }

    // Paints the cells at the top-left corner of the snapshot's coordinates,
    // for a surface of `scale` pixels a point. Each dot is stamped from a
    // mask drawn once per size and scale, at its cell's colour and opacity,
    // into a picture of the face that the renderer copies as it is.
    static void paint(const Glib::RefPtr<Gtk::Snapshot>& snapshot,
                      const DotFaceModel::Cells& cells,
                      double dot,
                      double gap,
                      Color accent,
                      int scale = 1);

  protected:
    void measure_vfunc(Gtk::Orientation orientation,
                       int forSize,
                       int& minimum,
                       int& natural,
                       int& minimumBaseline,
                       int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

  private:
    Mood mood_;
    double dot_;
    double gap_;
    int lookX_;
    std::optional<Clock::time_point> revealFrom_;
    std::optional<Reaction> reaction_;
    // Ends a reaction on a face that doesn't tick (animations off).
    Timer reactionEnd_;
};

}  // namespace orvo
