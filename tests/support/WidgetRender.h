#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include <gtkmm.h>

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

  private:
    GdkTexture* texture_;
    int width_;
    int height_;
    std::vector<std::uint8_t> data_;
};

// What a widget already shown in its window draws now, read back pixel by
// pixel; none when it draws nothing.
std::unique_ptr<Rendering> renderShown(Gtk::Widget& widget);

// A toplevel that shows one widget at exactly the given size, and waits
// until it is mapped and allocated.
class Stage {
  public:
    Stage(Gtk::Widget& widget, int width, int height);
    ~Stage();

    Gtk::Window& window() { return window_; }
    // Renders the widget as the window would show it.
    std::unique_ptr<Rendering> render();

  private:
    Gtk::Window window_;
    Gtk::Box box_;
    Gtk::Widget& widget_;
};

}  // namespace orvo::test
