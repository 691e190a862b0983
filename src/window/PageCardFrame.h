#pragma once

#include <gtkmm.h>

namespace orvo {

// The card look shared by the single page, each side-by-side pane and the
// library: a rounded rectangle of radius 16 with the card shadow (black at
// 7%, blur 15, 6 down), white behind the content unless the content paints
// its own ground, and the content clipped to the rounded shape.
//
// The shadow is drawn by the outer box and the clipping done by an inner
// one, as a widget that clips its children would clip its own shadow too.
class PageCardFrame : public Gtk::Box {
  public:
    static constexpr int radius = 16;

    explicit PageCardFrame(bool whiteFill = true);

    // The content fills the card; the frame does not own it.
    void setContent(Gtk::Widget* content);
    Gtk::Widget* content() const { return content_; }
    // Layers over the content, inside the clip: each over those before it,
    // or, at the bottom, right over the content under all the others.
    void addLayer(Gtk::Widget& layer);
    void addBottomLayer(Gtk::Widget& layer);
    void removeLayer(Gtk::Widget& layer);
    bool holdsLayer(const Gtk::Widget& layer) const { return layer.get_parent() == &clip_; }

  private:
    Gtk::Overlay clip_;
    Gtk::Box ground_;
    Gtk::Widget* content_ = nullptr;
};

}  // namespace orvo
