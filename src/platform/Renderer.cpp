#include "platform/Renderer.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include <epoxy/gl.h>

namespace orvo::Renderer {

bool isSoftware(std::string_view glRenderer) {
    std::string name(glRenderer);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* software : {"llvmpipe", "softpipe", "swrast", "software rasterizer", "lavapipe"})
        if (name.find(software) != std::string::npos)
            return true;
    return false;
}

Choice choose(GdkDisplay* display) {
    Choice choice;
    const char* own = std::getenv("GSK_RENDERER");
    if (!display || (own && *own))
        return choice;
    // The display's own context is the one GTK's GL renderer would use; a
    // context made from it reports the same renderer.
    if (!gdk_display_prepare_gl(display, nullptr))
        return choice;
    GdkGLContext* context = gdk_display_create_gl_context(display, nullptr);
    if (!context)
        return choice;
    if (gdk_gl_context_realize(context, nullptr)) {
        gdk_gl_context_make_current(context);
        if (const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER)))
            choice.glRenderer = name;
        gdk_gl_context_clear_current();
    }
    g_object_unref(context);
    if (isSoftware(choice.glRenderer)) {
        // GSK asks the display before the environment; set on the display,
        // the choice stays with this process and its windows, and is not
        // handed to the programs it starts.
        g_object_set_data(G_OBJECT(display), "gsk-renderer", const_cast<char*>("cairo"));
        choice.cairo = true;
    }
    return choice;
}

}  // namespace orvo::Renderer
