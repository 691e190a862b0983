#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm.h>

#include "core/BrowserStore.h"
#include "notch/RewindDots.h"

namespace orvo {

// The dark panel of today's visits: a dot for each of the last forty, oldest
// first, the time of the visit under the pointer (else the newest), and the
// five newest as rows. A click on a dot or a row loads that visit through
// the store and dismisses the panel. It keeps nothing but the visit under
// the pointer and follows the store's visits while it is shown.
class BrowserRewindView : public Gtk::Box {
  public:
    using Visit = BrowserStore::Visit;

    static constexpr int width = 340;
    static constexpr int margin = 14;
    static constexpr std::size_t shownLimit = 40;
    static constexpr std::size_t listLimit = 5;
    static constexpr const char* title = "REWIND TODAY";

    BrowserRewindView(BrowserStore& store, std::function<void()> dismiss);
    ~BrowserRewindView() override;

    // The last forty of today's visits, oldest first.
    static std::vector<Visit> shown(const std::vector<Visit>& today);
    // The last five of those, newest first.
    static std::vector<Visit> listed(const std::vector<Visit>& shown);

    const std::vector<Visit>& shownVisits() const { return shown_; }
    const std::optional<Visit>& hovered() const { return hovered_; }
    std::string headerTime() const { return time_.get_text(); }
    RewindDots& dots() { return dots_; }
    // The rows, newest first, and whether each is lit.
    std::vector<Gtk::Button*> rows();
    bool rowLit(std::size_t index) const;
    std::string rowTitle(std::size_t index) const;
    std::string rowTime(std::size_t index) const;

  private:
    struct Row;

    void update();
    void updateHover();
    void setHovered(std::optional<Visit> visit);
    void pick(const Visit& visit);

    BrowserStore& store_;
    std::function<void()> dismiss_;
    std::vector<Visit> shown_;
    std::vector<Visit> listed_;
    std::optional<Visit> hovered_;
    Gtk::Box header_{Gtk::Orientation::HORIZONTAL, 0};
    Gtk::Label heading_;
    Gtk::Label time_;
    RewindDots dots_;
    Gtk::Box list_{Gtk::Orientation::VERTICAL, 2};
    std::vector<std::unique_ptr<Row>> rows_;
    sigc::connection visitsChanged_;
};

}  // namespace orvo
