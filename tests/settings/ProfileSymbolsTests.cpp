#include <gtest/gtest.h>
#include <gtkmm.h>

#include <string>
#include <vector>

#include "core/ProfileLook.h"
#include "platform/SymbolIcons.h"
#include "settings/ProfileSymbols.h"
#include "support/WidgetRender.h"

namespace orvo::test {
namespace {

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

// Every symbol of the catalogue maps to an icon the display's icon theme
// really finds (its own or one bundled with the program), so no profile shows
// the theme's "missing" image or falls back to the person icon.
TEST(ProfileSymbolIcons, EveryCatalogueSymbolHasAnIcon) {
    auto theme = Gtk::IconTheme::get_for_display(Gdk::Display::get_default());
    std::vector<std::string> unmapped, missing;
    for (const auto& entry : ProfileLook::icons()) {
        const std::string icon = SymbolIcons::iconName(entry.symbol);
        if (icon.empty())
            unmapped.emplace_back(entry.symbol);
        else if (!theme->has_icon(icon))
            missing.push_back(std::string(entry.symbol) + " -> " + icon);
    }
    EXPECT_TRUE(unmapped.empty()) << "no icon named for: " << joined(unmapped);
    EXPECT_TRUE(missing.empty()) << "the icon theme lacks: " << joined(missing);
}

// What a 32 px rendering of the icon inks: how much of it, from 0 to 1, and
// whether anywhere a solid square of 7 by 7 pixels, more than the 3 px lines
// and small dots of a line drawing can make. Ink below 0 for no rendering.
struct Ink {
    double share = -1;
    bool solid = false;
};

Ink inkOf(const std::string& icon) {
    Gtk::Image image;
    image.set_from_icon_name(icon);
    image.set_pixel_size(32);
    Stage stage(image, 32, 32);
    const auto shown = stage.render();
    if (!shown)
        return {};
    const int width = shown->width(), height = shown->height();
    std::vector<bool> inked(static_cast<std::size_t>(width * height));
    int count = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Pixel pixel = shown->at(x, y);
            // The icon is drawn in the dark text colour; the stage's ground
            // is light or clear.
            const bool ink = pixel.alpha > 128 && pixel.red + pixel.green + pixel.blue < 3 * 128;
            inked[static_cast<std::size_t>(y * width + x)] = ink;
            count += ink;
        }
    constexpr int side = 7;
    bool solid = false;
    for (int top = 0; top + side <= height && !solid; ++top)
        for (int left = 0; left + side <= width && !solid; ++left) {
            bool full = true;
            for (int y = top; y < top + side && full; ++y)
                for (int x = left; x < left + side && full; ++x)
                    full = inked[static_cast<std::size_t>(y * width + x)];
            solid = full;
        }
    return {static_cast<double>(count) / (width * height), solid};
}

// The bundled drawings are line drawings: drawn as symbolic icons they show
// their lines, neither nothing (a drawing that failed to load) nor a solid
// blob (outlines filled in by the recolouring).
TEST(ProfileSymbolIcons, OwnDrawingsShowTheirLines) {
    std::vector<std::string> blank, blobs;
    int own = 0;
    for (const auto& entry : ProfileLook::icons()) {
        const std::string icon = SymbolIcons::iconName(entry.symbol);
        if (icon.rfind("orvo-", 0) != 0)
            continue;
        ++own;
        const Ink ink = inkOf(icon);
        if (ink.share < 0.05)
            blank.push_back(icon);
        else if (ink.solid)
            blobs.push_back(icon);
    }
    EXPECT_GT(own, 0);
    EXPECT_TRUE(blank.empty()) << "draw nothing: " << joined(blank);
    EXPECT_TRUE(blobs.empty()) << "drawn solid: " << joined(blobs);
}

TEST(ProfileSymbolIcons, ProfilesShowTheMappedIcon) {
    EXPECT_EQ(ProfileSymbols::iconName("briefcase.fill"), SymbolIcons::iconName("briefcase.fill"));
    EXPECT_NE(ProfileSymbols::iconName("briefcase.fill"), ProfileSymbols::iconName("person.fill"));
}

// At a chip's size the person icon is a picture drawn at that size, and a
// symbol without an icon falls back to that same picture.
TEST(ProfileSymbolIcons, ChipsAtTheirSizeShowThePictureOrThePerson) {
    const std::string person = ProfileSymbols::iconName("person.fill", 14);
    EXPECT_EQ(person, SymbolIcons::iconName("person.fill", 14));
    EXPECT_NE(person, ProfileSymbols::iconName("person.fill"));
    EXPECT_EQ(ProfileSymbols::iconName("no.such.symbol", 14), person);
    EXPECT_EQ(ProfileSymbols::iconName("briefcase.fill", 14), SymbolIcons::iconName("briefcase.fill"));
}

}  // namespace
}  // namespace orvo::test
