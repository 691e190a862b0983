#include <gtest/gtest.h>
#include <gtkmm.h>

#include "platform/SymbolIcons.h"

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
