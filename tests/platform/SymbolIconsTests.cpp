#include <gtest/gtest.h>
#include <gtkmm.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/MainLoop.h"
#include "platform/SymbolIcons.h"
#include "support/Frames.h"
#include "support/Limits.h"
#include "support/WidgetRender.h"

// Every symbol of the chrome must name an icon that the Adwaita theme really
// has, or the button would show the theme's "missing" image.
TEST(SymbolIcons, ChromeSymbolsExistInTheIconTheme) {
    auto theme = Gtk::IconTheme::get_for_display(Gdk::Display::get_default());
    for (const char* symbol : {"arrow.left",
                               "arrow.right",
                               "arrow.up",
                               "arrow.down",
                               "arrow.clockwise",
                               "arrow.triangle.2.circlepath",
                               "arrow.down.circle",
                               "arrow.up.circle.fill",
                               "arrow.turn.down.right",
                               "clock.arrow.circlepath",
                               "xmark",
                               "xmark.circle.fill",
                               "plus",
                               "checkmark",
                               "chevron.down",
                               "chevron.up",
                               "ellipsis",
                               "magnifyingglass",
                               "sidebar.left",
                               "lock.fill",
                               "shield.lefthalf.filled",
                               "exclamationmark.triangle.fill",
                               "globe",
                               "doc",
                               "book.closed",
                               "book",
                               "book.fill",
                               "star",
                               "star.fill",
                               "camera.fill",
                               "mic.fill",
                               "folder.fill",
                               "person.fill",
                               "house.fill",
                               "key.fill",
                               "eye.slash.fill",
                               "heart.fill",
                               "tray.full.fill",
                               "video",
                               "mic"}) {
        const auto icon = orvo::SymbolIcons::iconName(symbol);
        ASSERT_FALSE(icon.empty()) << symbol;
        EXPECT_TRUE(theme->has_icon(icon)) << symbol << " -> " << icon;
    }
    EXPECT_EQ(orvo::SymbolIcons::iconName("no.such.symbol"), "");
}

namespace {

// What an image of the icon at the size shows, drawn by a real window.
std::unique_ptr<orvo::test::Rendering> drawn(const std::string& icon, int size) {
    Gtk::Image image;
    image.set_from_icon_name(icon);
    image.set_pixel_size(size);
    orvo::test::Stage stage(image, size, size);
    return stage.render();
}

}  // namespace

// The symbols a window shows at start come as pictures drawn ahead at their
// size, and each draws exactly what the theme's own drawing draws there.
TEST(SymbolIcons, PicturesAtTheirSizeDrawAsTheThemesDrawing) {
    const std::pair<const char*, int> shown[] = {
        {"arrow.up", 12},      {"plus", 10},          {"plus", 13},
        {"xmark", 9},          {"sidebar.left", 13},  {"person.fill", 14},
        {"lock.fill", 11},     {"magnifyingglass", 11}, {"exclamationmark.triangle.fill", 11},
        {"star", 12},          {"star.fill", 12},
    };
    auto theme = Gtk::IconTheme::get_for_display(Gdk::Display::get_default());
    for (const auto& [symbol, size] : shown) {
        const std::string themed = orvo::SymbolIcons::iconName(symbol);
        const std::string picture = orvo::SymbolIcons::iconName(symbol, size);
        ASSERT_NE(picture, themed) << symbol << " has no picture at " << size;
        ASSERT_TRUE(theme->has_icon(picture)) << picture;
        const auto expected = drawn(themed, size);
        const auto actual = drawn(picture, size);
        ASSERT_TRUE(expected && actual) << symbol;
        ASSERT_EQ(actual->width(), expected->width()) << symbol;
        ASSERT_EQ(actual->height(), expected->height()) << symbol;
        int differing = 0, inked = 0;
        for (int y = 0; y < expected->height(); ++y)
            for (int x = 0; x < expected->width(); ++x) {
                const auto a = actual->at(x, y), e = expected->at(x, y);
                inked += e.alpha > 0;
                const int most = std::max({std::abs(a.red - e.red), std::abs(a.green - e.green),
                                           std::abs(a.blue - e.blue), std::abs(a.alpha - e.alpha)});
                differing += most > 2;
            }
        EXPECT_GT(inked, 0) << symbol << " drew nothing";
        EXPECT_EQ(differing, 0) << symbol << " at " << size << ": " << differing << " pixels differ";
    }
}

// A size without a picture, and any size on a symbol without an icon, give
// what the plain lookup gives.
TEST(SymbolIcons, SizesWithoutAPictureGiveTheThemesIcon) {
    EXPECT_EQ(orvo::SymbolIcons::iconName("plus", 17), orvo::SymbolIcons::iconName("plus"));
    EXPECT_EQ(orvo::SymbolIcons::iconName("arrow.up", 13), orvo::SymbolIcons::iconName("arrow.up"));
    EXPECT_EQ(orvo::SymbolIcons::iconName("plus", 0), orvo::SymbolIcons::iconName("plus"));
    EXPECT_EQ(orvo::SymbolIcons::iconName("no.such.symbol", 12), "");
}

// An application whose resources are ours already has the theme look in the
// folder of our icons; adding it again would change the theme, and a change
// restyles every widget of every window.
TEST(SymbolIcons, AThemeThatAlreadyLooksInOurFolderIsLeftAlone) {
    constexpr const char* ownFolder = "/eu/drelk/Orvo/icons";
    // Each display has its icon theme, and the process's first one already
    // has our icons from any earlier case: the case opens a connection of its
    // own, whose theme nothing has touched, and makes it the default for its
    // length.
    struct OwnDisplay {
        GdkDisplayManager* manager = gdk_display_manager_get();
        GdkDisplay* before = gdk_display_manager_get_default_display(manager);
        GdkDisplay* own = gdk_display_open(gdk_display_get_name(before));
        OwnDisplay() {
            if (own)
                gdk_display_manager_set_default_display(manager, own);
        }
        ~OwnDisplay() {
            gdk_display_manager_set_default_display(manager, before);
            if (own)
                gdk_display_close(own);
        }
    } display;
    ASSERT_NE(display.own, nullptr) << "could not open the display again";

    orvo::SymbolIcons::registerOwnIcons();
    auto theme = Gtk::IconTheme::get_for_display(Gdk::Display::get_default());
    ASSERT_EQ(theme->get_display()->gobj(), display.own);
    theme->has_icon("go-previous-symbolic");
    int changes = 0;
    theme->signal_changed().connect([&] { ++changes; });
    theme->add_resource_path(ownFolder);
    ASSERT_TRUE(orvo::runMainLoopUntil([&] { return changes == 1; }, orvo::test::patience));

    orvo::SymbolIcons::addOwnIcons();
    EXPECT_EQ(orvo::SymbolIcons::iconName("globe"), "orvo-globe-symbolic");
    // A change would be told from an idle call, before the lowest-priority work.
    ASSERT_TRUE(orvo::test::runPendingWork());
    EXPECT_EQ(changes, 1);
    const auto folders = theme->get_resource_path();
    EXPECT_EQ(std::count(folders.begin(), folders.end(), ownFolder), 1);
    EXPECT_TRUE(theme->has_icon("orvo-globe-symbolic"));
}
