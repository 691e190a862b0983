#pragma once

#include <chrono>
#include <vector>

#include <gtkmm/box.h>

#include "platform/MainLoop.h"

namespace orvo {

// A box whose children, each once it has stopped changing for a moment, are
// drawn from a picture of them.
//
// GTK 4.8's cairo renderer draws every node of a window for any change in
// it, however small the changed area: a face's frame in the top bar walks
// every label, icon and shadow of the tab column too. A settled child hands
// the renderer one prepared picture in place of its nodes, which costs next
// to nothing where the change lies elsewhere. A child that changes (hovered,
// animating, a page repainting, a face) is drawn as usual, and pictured again
// once it has been still for `settle`; its siblings keep their pictures.
// Nothing is pictured while the window can't be seen (minimised or
// hidden), so such a window makes no frames for it. Under other renderers
// the box is an ordinary box.
//
// A picture costs a drawing of the child whole, and a frame that shows it
// in place of the nodes, while it spares the renderer only the walk over
// those nodes. A large child of few nodes (a page, which the engine hands
// over as one piece) is therefore left as it is. The pictures that are due
// are made one at a time for every box of the process, each on a turn of
// the main loop of its own, so a change that touched many children (a
// page load touches the column, the address, the top bar) never makes the
// application wait for all their pictures at once.
class SettledBox : public Gtk::Box {
  public:
    static constexpr std::chrono::milliseconds settle{1000};
    // A child is pictured only when its drawing has at least one node for
    // every this many of its device pixels.
    static constexpr double pixelsPerNode = 8192;

    explicit SettledBox(Gtk::Orientation orientation = Gtk::Orientation::HORIZONTAL, int spacing = 0);
    ~SettledBox() override;

    // How a child was drawn in the box's latest drawing.
    enum class Drawn { nothing, live, picture };
    Drawn drawnAs(const Gtk::Widget& child) const;

  protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;
    void on_unrealize() override;

  private:
    // A child's drawing as GTK keeps it: a child that redraws makes a new
    // node, so the same node at the same place is the same pixels.
    struct Child {
        const GtkWidget* widget = nullptr;
        GskRenderNode* drawing = nullptr;  // owned: its nodes stay alive while compared
        GskRenderNode* node = nullptr;     // the child's own node within it
        float dx = 0;
        float dy = 0;
        int scale = 1;
        GskRenderNode* picture = nullptr;  // owned
        bool pictureShown = false;
        // Whether a picture of the drawing would spare the renderer enough.
        bool worthPicture = false;
        std::chrono::steady_clock::time_point changed;
        void clear();
    };

    struct Turns;
    // Once children may have settled: asks for a turn to picture them, or
    // waits for the window to be seen.
    void onSettled();
    // Makes the picture of one settled child; returns whether another one
    // is due now.
    bool makeOnePicture();
    void forget();
    // Waits for the window to be seen again before pictures are made.
    void awaitShown(GdkSurface* surface);
    void stopAwaiting();
    static void onSurfaceChange(GObject*, GParamSpec*, gpointer self);

    // In the order the children were drawn.
    std::vector<Child> children_;
    // The entries of the drawing being made, kept between drawings: the box
    // draws again on every frame of a face inside, and needs no new list.
    std::vector<Child> drawing_;
    Timer settled_;
    GdkSurface* awaited_ = nullptr;
};

}  // namespace orvo
