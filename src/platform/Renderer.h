#pragma once

#include <string>
#include <string_view>

#include <gdk/gdk.h>

// Which of GTK's renderers draws the windows. GTK 4.8 picks OpenGL wherever
// it can make a context, even where the processor rasterises it (Mesa's
// llvmpipe and the like, on machines without a graphics driver or under a
// virtual display). There it redraws and copies the whole window for every
// frame, however small the change: a face's frame costs as much as a page's
// first paint. Cairo redraws only what changed, so it is the renderer for
// such machines; a user's own GSK_RENDERER is always left to decide.
namespace orvo::Renderer {

// Whether an OpenGL renderer name (GL_RENDERER) is a rasteriser that runs
// on the processor.
bool isSoftware(std::string_view glRenderer);

struct Choice {
    // The OpenGL renderer found; empty when none was looked at (the user
    // chose) or OpenGL isn't available (GTK falls back to cairo itself).
    std::string glRenderer;
    // Whether cairo was chosen for the display.
    bool cairo = false;
};

// Chooses for the display's windows made from now on; call it before the
// first window is shown.
Choice choose(GdkDisplay* display);

}  // namespace orvo::Renderer
