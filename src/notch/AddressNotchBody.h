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
    // Whether the frame is still on its way to the open or the resting look;
    // once it is not, each value above is that look's exactly.
    bool isSpringing() const;
    // The outline and its shadow as drawn now, made once for the frame's
    // size and springs' values and reused while they stay; none before the
    // first drawing.
    GdkTexture* frameTexture() const { return frameTexture_ ? frameTexture_->gobj() : nullptr; }
    // What the cairo renderer is given of that texture each frame: one node
    // a look; none under another renderer.
    GskRenderNode* framePainting() const { return framePainting_.get(); }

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
    // What the outline and shadow are drawn from.
    struct FrameLook {
        int width = 0;
        int height = 0;
        double radius = 0;
        double shadow = 0;
        int scale = 1;
        bool operator==(const FrameLook&) const = default;
    };
    void openChanged();
    void appendFrame(const Glib::RefPtr<Gtk::Snapshot>& snapshot, const FrameLook& look) const;
    void renderFrame(const FrameLook& look);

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

    // A software renderer blurs a shadow again wherever anything over it
    // changes, as the text under every key does: the blurred outline is
    // drawn into a texture once per look and painted from there.
    FrameLook frameLook_;
    Glib::RefPtr<Gdk::Texture> frameTexture_;
    graphene_rect_t frameBounds_{};
    // The texture's pixels for the cairo renderer, which would otherwise
    // copy the whole texture into a surface of its own at every frame that
    // redraws any part of it (a face's frame in the command bar does).
    // Painted from here, only the part redrawn is copied. One node serves
    // every frame of a look, so that redrawing the notch's content never
    // counts the frame as changed.
    struct NodeRelease {
        void operator()(GskRenderNode* node) const { gsk_render_node_unref(node); }
    };
    std::unique_ptr<GskRenderNode, NodeRelease> framePainting_;
};

}  // namespace orvo
