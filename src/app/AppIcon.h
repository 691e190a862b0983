#pragma once

#include <filesystem>
#include <vector>

#include <cairomm/context.h>
#include <gdkmm/texture.h>

namespace orvo::AppIcon {

// The name of the application's icon in the icon theme, as the desktop file
// and the windows name it.
inline constexpr const char* name = "eu.drelk.Orvo";

// The square sizes, in pixels, of the pictures installed beside the
// scalable one: those the desktop asks for in menus, docks and switchers.
const std::vector<int>& pixelSizes();

// Draws the icon into a side x side square at the origin of `cr`: the logo
// mark on a dark rounded tile, so it reads on light and dark panels alike.
void draw(const Cairo::RefPtr<Cairo::Context>& cr, double side);

// The icon as a picture of the given side, for the About window.
Glib::RefPtr<Gdk::Texture> texture(int side);

// Writes the icon theme's files for the icon under `folder`
// (hicolor/scalable/apps/NAME.svg and hicolor/NxN/apps/NAME.png for each of
// the pixel sizes). Returns false when a file could not be written.
bool writeThemeFiles(const std::filesystem::path& folder);

}  // namespace orvo::AppIcon
