#pragma once

#include <string>
#include <utility>
#include <vector>

#include <gdkmm/display.h>

// The design kit's style sheet: the colour tokens as named CSS colours
// (`desk_paper`, ..., `color_ink`) for style sheets of the views, and the
// rules of the two button looks. Installed once per display.
//
// It is the one place that defines names for the views' sheets. GTK looks a
// named colour up among all the display's style sheets each time it works
// out a widget's style, and a name that none defines then becomes the
// property's initial value: white text, no background. So a view's sheet
// names only what this sheet defines, and every view's sheet goes in
// through addSheet(), which puts this sheet in first.
namespace orvo::DeskStyle {

std::string css();

// Adds the style sheet to the display, once; later calls do nothing.
void install(const Glib::RefPtr<Gdk::Display>& display);

// Adds a view's own style sheet to the default display once per `name`, at
// the same priority as the kit's sheet and after it, installing the kit's
// sheet first when no view has yet; later calls with that name do nothing.
// Views call it from their constructors.
void addSheet(const std::string& name, const std::string& css);

// The views' sheets added so far, as (name, sheet) in the order they went
// in: what checks of the names the sheets use read.
const std::vector<std::pair<std::string, std::string>>& sheets();

// A view's sheet with the words SKY and BLACK replaced by those tokens'
// colours written out, for sheets that give them as literal values.
std::string withTokens(std::string css);

}  // namespace orvo::DeskStyle
