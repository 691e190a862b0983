#pragma once

#include <functional>
#include <memory>
#include <string>

#include <gtkmm.h>

#include "core/BrowserStore.h"
#include "notch/SearchSuggester.h"
#include "kit/BlurFadeRevealer.h"
#include "notch/CommandBar.h"
#include "notch/NotchRestingPill.h"
#include "kit/SpringValue.h"
#include "kit/WindowState.h"

namespace orvo {

// The notch for the active tab: a black tab hanging from the top edge whose
// outline flares into the edge. At rest it is the 560-wide pill; open, it
// springs to 780 wide, grows down, casts a shadow and holds the command bar.
// Its suggester is made once and survives changes of the active tab. It
// asks for the spring's width; given less, it draws itself at that width.
class AddressNotchBody : public Gtk::Widget {
  public:
    static constexpr double ear = 14;
    static constexpr double restingWidth = 560;
    static constexpr double openWidth = 780;
    static constexpr double restingRadius = 20;
    static constexpr double openRadius = 30;

    AddressNotchBody(BrowserStore& store,
                     WindowState& state,
                     std::function<void(const std::string&)> onAsk,
                     std::unique_ptr<SearchSuggester> suggester);
    ~AddressNotchBody() override;

    void setTab(BrowserStore::TabPtr tab);
    const BrowserStore::TabPtr& tab() const { return tab_; }

    NotchRestingPill& pill() { return pill_; }
    CommandBar& commandBar() { return bar_; }
    SearchSuggester& suggester() { return *suggester_; }

    // The frame as it is drawn now (mid-spring while it moves).
    double frameWidth() const { return width_.value(); }
    double bottomRadius() const { return radius_.value(); }
    double shadowOpacity() const { return shadow_.value(); }

  protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation,
                       int forSize,
                       int& minimum,
                       int& natural,
                       int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

  private:
    void openChanged();
    // The black body and its shadow as a render node, drawn again only when
    // its look changes: the pill's face redraws many times a second and
    // its parents' drawing is asked for each time, where the same node
    // again tells the renderer that nothing of the body changed.
    GskRenderNode* bodyNode();

    struct BodyLook {
        int width = 0;
        int height = 0;
        double radius = 0;
        double shadow = 0;
        bool isPrivate = false;
        bool operator==(const BodyLook&) const = default;
    };

    BrowserStore& store_;
    WindowState& state_;
    std::unique_ptr<SearchSuggester> suggester_;
    BrowserStore::TabPtr tab_;
    sigc::connection openChanged_;

    // The pill and the bar share one cell, so they cross-fade in place.
    Gtk::Grid content_;
    NotchRestingPill pill_;
    BlurFadeRevealer barRevealer_;
    CommandBar bar_;

    SpringValue width_;
    SpringValue radius_;
    SpringValue shadow_;
    SpringValue pillOpacity_;

    BodyLook bodyLook_;
    std::unique_ptr<GskRenderNode, void (*)(GskRenderNode*)> body_{nullptr, gsk_render_node_unref};
};

}  // namespace orvo
