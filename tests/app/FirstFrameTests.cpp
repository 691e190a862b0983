#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app/BrowserWindowController.h"
#include "app/WindowTestSupport.h"
#include "platform/MainLoop.h"
#include "support/TestServer.h"
#include "support/WidgetRender.h"

using namespace orvo;
using namespace std::chrono_literals;

namespace {

// Whether a library whose file name holds the text is mapped into this process.
bool mapsLibrary(const std::string& name) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find(name) != std::string::npos)
            return true;
    }
    return false;
}

void collectImages(Gtk::Widget& widget, std::vector<Gtk::Image*>& images) {
    if (auto* image = dynamic_cast<Gtk::Image*>(&widget))
        images.push_back(image);
    for (Gtk::Widget* child = widget.get_first_child(); child; child = child->get_next_sibling())
        collectImages(*child, images);
}

// The widths of the pictures a render node tree draws.
void pictureWidths(GskRenderNode* node, std::vector<float>& widths) {
    if (!node)
        return;
    switch (gsk_render_node_get_node_type(node)) {
        case GSK_TEXTURE_NODE: {
            graphene_rect_t bounds;
            gsk_render_node_get_bounds(node, &bounds);
            widths.push_back(bounds.size.width);
            break;
        }
        case GSK_CONTAINER_NODE:
            for (guint i = 0; i < gsk_container_node_get_n_children(node); ++i)
                pictureWidths(gsk_container_node_get_child(node, i), widths);
            break;
        case GSK_COLOR_MATRIX_NODE:
            pictureWidths(gsk_color_matrix_node_get_child(node), widths);
            break;
        case GSK_TRANSFORM_NODE:
            pictureWidths(gsk_transform_node_get_child(node), widths);
            break;
        case GSK_OPACITY_NODE:
            pictureWidths(gsk_opacity_node_get_child(node), widths);
            break;
        case GSK_CLIP_NODE:
            pictureWidths(gsk_clip_node_get_child(node), widths);
            break;
        case GSK_ROUNDED_CLIP_NODE:
            pictureWidths(gsk_rounded_clip_node_get_child(node), widths);
            break;
        default:
            break;
    }
}

// The widths at which an image draws its pictures now.
std::vector<float> drawnWidths(Gtk::Image& image) {
    auto paintable = Gtk::WidgetPaintable::create(image);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(GDK_PAINTABLE(paintable->gobj()), snapshot, image.get_width(), image.get_height());
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    std::vector<float> widths;
    pictureWidths(node, widths);
    if (node)
        gsk_render_node_unref(node);
    return widths;
}

// A window opened as the application opens its first one, on a page, and
// shown until it has painted.
class FirstFrameTest : public testing::Test {
  protected:
    void SetUp() override {
        svgBefore_ = mapsLibrary("librsvg");
        app_ = Gtk::Application::create("eu.drelk.Orvo.FirstFrameTests", Gio::Application::Flags::NON_UNIQUE);
        ASSERT_TRUE(app_->register_application());
        controller_ = std::make_unique<BrowserWindowController>(*app_);
        server_.serve("/", 200, "text/html", "<title>Page</title><p>Some text</p>");
        controller_->newWindow(false, std::nullopt, {*Url::parse(server_.url("/"))});
        ASSERT_EQ(controller_->windows().size(), 1u);
        window_ = controller_->windows().front().window.get();
        BrowserStore& store = *controller_->windows().front().store;
        // The link's tab comes after the store's own, selected.
        ASSERT_EQ(test::activeAddress(store), server_.url("/"));
        ASSERT_TRUE(test::waitForPaint(*window_));
    }

    void TearDown() override {
        controller_.reset();
        test::endApplication(app_);
    }

    test::TestServer server_;
    Glib::RefPtr<Gtk::Application> app_;
    std::unique_ptr<BrowserWindowController> controller_;
    Gtk::Window* window_ = nullptr;
    // Whether an earlier case of this process had loaded the SVG renderer
    // already, which no library ever leaves once loaded.
    bool svgBefore_ = false;
};

// Runs one case of this test program alone, in a new process, and tells
// whether it passed; its output goes with a failure.
bool passesAlone(const std::string& name, std::string& output) {
    const std::string filter = "--gtest_filter=" + name;
    char* argv[] = {const_cast<char*>("/proc/self/exe"), const_cast<char*>(filter.c_str()), nullptr};
    gchar* out = nullptr;
    gchar* err = nullptr;
    gint status = 0;
    GError* error = nullptr;
    const bool ran = g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err, &status,
                                  &error);
    output = std::string(out ? out : "") + (err ? err : "") + (error ? error->message : "");
    g_free(out);
    g_free(err);
    g_clear_error(&error);
    return ran && g_spawn_check_wait_status(status, nullptr);
}

// The symbols of a newly opened window come as pictures drawn at their size;
// drawing them from SVG would load the SVG renderer into every start.
TEST_F(FirstFrameTest, PaintingTheFirstWindowLoadsNoSvgRenderer) {
    if (!svgBefore_) {
        EXPECT_FALSE(mapsLibrary("librsvg"));
        return;
    }
    // An earlier case of this process loaded it: the window is opened and
    // painted again in a process of its own, as the application starts.
    ASSERT_EQ(std::getenv("ORVO_FIRST_FRAME_ALONE"), nullptr) << "a new process had the SVG renderer at its start";
    g_setenv("ORVO_FIRST_FRAME_ALONE", "1", true);
    std::string output;
    const bool passed = passesAlone("FirstFrameTest.PaintingTheFirstWindowLoadsNoSvgRenderer", output);
    g_unsetenv("ORVO_FIRST_FRAME_ALONE");
    EXPECT_TRUE(passed) << output;
}

// Each picture drawn at one size is shown at exactly that size: the size in
// its name and the one its view's sheet gives it agree, so it is never
// stretched.
TEST_F(FirstFrameTest, PicturesAreShownAtTheSizeTheyWereDrawnAt) {
    std::vector<Gtk::Image*> images;
    collectImages(*window_, images);
    const std::regex sized("^orvo-.*-([0-9]+)px-symbolic$");
    int pictures = 0;
    for (auto* image : images) {
        const std::string name = image->get_icon_name();
        std::smatch match;
        if (!std::regex_match(name, match, sized))
            continue;
        if (!image->get_mapped())
            continue;
        ++pictures;
        const auto widths = drawnWidths(*image);
        ASSERT_EQ(widths.size(), 1u) << name;
        EXPECT_EQ(widths.front(), std::stof(match[1].str())) << name;
    }
    // The column's plus, its narrow toggle, the tab's close cross and the
    // site button at the least.
    EXPECT_GE(pictures, 4);
}

}  // namespace
