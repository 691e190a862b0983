#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include <gtkmm.h>

#include "support/Limits.h"

namespace orvo::test {

// A colour read back from a rendering, 0-255, not premultiplied.
struct Pixel {
    int red = 0;
    int green = 0;
    int blue = 0;
    int alpha = 0;
};

// What a widget drew, read back pixel by pixel.
class Rendering {
  public:
    Rendering(GdkTexture* texture);  // takes the reference
    ~Rendering();
    Rendering(const Rendering&) = delete;
    Rendering& operator=(const Rendering&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    Pixel at(int x, int y) const;
    bool savePng(const std::filesystem::path& file) const;
    Glib::RefPtr<Gdk::Texture> texture() const;

  private:
    GdkTexture* texture_;
    int width_;
    int height_;
    std::vector<std::uint8_t> data_;
};

// Asks the widget to redraw and runs the main loop until its window has
// painted the next frame, so what the window shows is current. False when no
// frame came in time (or the widget is in no window).
bool waitForPaint(Gtk::Widget& widget, std::chrono::milliseconds deadline = patience);

// What the widget shows in its window now (or in a popover's own surface),
// drawn by that window's renderer; none when it has no size.
std::unique_ptr<Rendering> renderShown(Gtk::Widget& widget);

// The text nodes the widget's drawing holds now, counted through every
// node the renderer walks into.
int textNodesDrawn(Gtk::Widget& widget);

// A toplevel that shows one widget at exactly the given size, and waits
// until it is mapped and allocated.
class Stage {
  public:
    Stage(Gtk::Widget& widget, int width, int height);
    ~Stage();

    Gtk::Window& window() { return window_; }
    // Renders the widget as the window shows it after its next paint.
    std::unique_ptr<Rendering> render();

  private:
    Gtk::Window window_;
    Gtk::Box box_;
    Gtk::Widget& widget_;
};

}  // namespace orvo::test
