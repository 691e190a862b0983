#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <cairomm/surface.h>

#include "app/AppIcon.h"
#include "core/Desk.h"
#include "support/TestEnvironment.h"

using namespace orvo;
namespace fs = std::filesystem;

namespace {

struct Argb {
    int red, green, blue, alpha;
};

// A pixel of a PNG file, not premultiplied.
Argb pixelOf(const Cairo::RefPtr<Cairo::ImageSurface>& image, int x, int y) {
    const unsigned char* row = image->get_data() + y * image->get_stride();
    const auto word = reinterpret_cast<const uint32_t*>(row)[x];
    const int a = static_cast<int>(word >> 24);
    auto channel = [a](uint32_t v) { return a == 0 ? 0 : static_cast<int>(std::lround(v * 255.0 / a)); };
    return {channel((word >> 16) & 0xff), channel((word >> 8) & 0xff), channel(word & 0xff), a};
}

// Checks one theme folder: a scalable picture and a square PNG per size,
// each a dark rounded tile with clear corners and the mark's sky petals.
void expectThemeFiles(const fs::path& folder) {
    const fs::path svg = folder / "hicolor/scalable/apps" / (std::string(AppIcon::name) + ".svg");
    ASSERT_TRUE(fs::exists(svg)) << svg;
    std::ifstream in(svg);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("<svg"), std::string::npos);

    for (int side : AppIcon::pixelSizes()) {
        const std::string size = std::to_string(side) + "x" + std::to_string(side);
        const fs::path png = folder / "hicolor" / size / "apps" / (std::string(AppIcon::name) + ".png");
        ASSERT_TRUE(fs::exists(png)) << png;
        auto image = Cairo::ImageSurface::create_from_png(png.string());
        ASSERT_EQ(image->get_width(), side) << png;
        ASSERT_EQ(image->get_height(), side) << png;
        EXPECT_EQ(pixelOf(image, 0, 0).alpha, 0) << "the tile's corner is clear at " << side;
        const Argb edge = pixelOf(image, side / 2, 1);
        EXPECT_EQ(edge.alpha, 255) << side;
        EXPECT_NEAR(edge.red, Desk::black.red, 2) << side;
        int petals = 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const Argb p = pixelOf(image, x, y);
                // Sky over the dark tile, also where the edge blends the two.
                if (p.alpha == 255 && p.blue > p.red + 60 && p.blue > p.green + 20)
                    ++petals;
            }
        EXPECT_GT(petals, side * side / 10) << "the mark's petals fill part of the tile at " << side;
    }
}

TEST(AppIcon, WritesTheScalableIconAndEveryPixelSize) {
    const fs::path folder = test::makeTempDir("icons");
    ASSERT_TRUE(AppIcon::writeThemeFiles(folder));
    expectThemeFiles(folder);
}

// The build drew the icon into the folder it installs from.
TEST(AppIcon, TheBuildDrawsTheIconsItInstalls) {
    expectThemeFiles(ORVO_ICON_FOLDER);
}

// The desktop file names the icon by the name the theme files carry.
TEST(AppIcon, TheDesktopFileNamesTheIcon) {
    std::ifstream in(fs::path(ORVO_SOURCE_DIR) / "data/eu.drelk.Orvo.desktop");
    ASSERT_TRUE(in);
    std::string line;
    std::string icon;
    while (std::getline(in, line))
        if (line.rfind("Icon=", 0) == 0)
            icon = line.substr(5);
    EXPECT_EQ(icon, AppIcon::name);
}

TEST(AppIcon, TheTextureIsTheIconAtItsSide) {
    auto texture = AppIcon::texture(128);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->get_width(), 128);
    EXPECT_EQ(texture->get_height(), 128);
}

}  // namespace
