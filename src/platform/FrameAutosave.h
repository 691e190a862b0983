#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <gtkmm.h>

#include "platform/Defaults.h"
#include "platform/MainLoop.h"

namespace orvo {

// Keeps a window's size and maximized state under one defaults key: the
// stored values are applied when the autosave is attached, and later changes
// are written back shortly after they settle. The window manager places the
// window; its position is neither known nor stored. The autosave must not
// outlive its window.
class FrameAutosave {
  public:
    struct Frame {
        int width = 0;
        int height = 0;
        bool maximized = false;
        bool operator==(const Frame&) const = default;
    };

    FrameAutosave(Gtk::Window& window, Defaults& defaults, std::string key);
    ~FrameAutosave();
    FrameAutosave(const FrameAutosave&) = delete;
    FrameAutosave& operator=(const FrameAutosave&) = delete;

    // The stored frame; none when absent, not decodable or not a usable size.
    static std::optional<Frame> stored(const Defaults& defaults, std::string_view key);
    // The frame in a stored record's text; none when it does not decode or
    // is not a usable size.
    static std::optional<Frame> decodeFrame(std::string_view text);

    // Writes a change that is still waiting for its pause.
    void flush();

  private:
    void changed();
    void write();

    Gtk::Window& window_;
    Defaults& defaults_;
    std::string key_;
    Timer pause_;
    sigc::connection width_, height_, maximized_;
};

}  // namespace orvo
