#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "platform/Renderer.h"

using namespace orvo;

namespace {

TEST(Renderer, TellsProcessorRasterisersFromGraphicsHardware) {
    const std::pair<const char*, bool> cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"Mesa DRI swrast", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"NVIDIA GeForce GTX 1060/PCIe/SSE2", false},
        {"", false},
    };
    for (const auto& [name, software] : cases)
        EXPECT_EQ(Renderer::isSoftware(name), software) << name;
}

// Sets or removes an environment variable for the scope, then puts back
// what was there.
class EnvironmentValue {
  public:
    EnvironmentValue(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvironmentValue() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

const char* displayChoice(GdkDisplay* display) {
    return static_cast<const char*>(g_object_get_data(G_OBJECT(display), "gsk-renderer"));
}

TEST(Renderer, LeavesTheUsersOwnChoiceAlone) {
    GdkDisplay* display = gdk_display_get_default();
    EnvironmentValue own("GSK_RENDERER", "gl");
    const auto choice = Renderer::choose(display);
    EXPECT_TRUE(choice.glRenderer.empty());
    EXPECT_FALSE(choice.cairo);
    EXPECT_EQ(displayChoice(display), nullptr);
}

TEST(Renderer, ChoosesCairoWhereOpenGLRunsOnTheProcessor) {
    GdkDisplay* display = gdk_display_get_default();
    Renderer::Choice choice;
    {
        EnvironmentValue none("GSK_RENDERER", nullptr);
        choice = Renderer::choose(display);
    }
    if (choice.glRenderer.empty()) {
        EXPECT_EQ(displayChoice(display), nullptr);
        GTEST_SKIP() << "no OpenGL on this display: GTK draws with cairo by itself";
    }
    EXPECT_EQ(choice.cairo, Renderer::isSoftware(choice.glRenderer)) << choice.glRenderer;
    if (choice.cairo) {
        ASSERT_NE(displayChoice(display), nullptr);
        EXPECT_STREQ(displayChoice(display), "cairo");
        // The windows made from now on draw with it.
        Gtk::Window window;
        gtk_widget_realize(GTK_WIDGET(window.gobj()));
        GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window.gobj()));
        ASSERT_NE(renderer, nullptr);
        EXPECT_STREQ(G_OBJECT_TYPE_NAME(renderer), "GskCairoRenderer");
    } else {
        EXPECT_EQ(displayChoice(display), nullptr);
    }
    g_object_set_data(G_OBJECT(display), "gsk-renderer", nullptr);
}

}  // namespace
