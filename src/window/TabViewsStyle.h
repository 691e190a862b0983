#pragma once

// The style sheet of the tab column and the views in it: captions, the
// column's plain buttons, tab rows and pinned tiles, for normal and private
// windows (a private window's column carries the class `private`).
namespace orvo::TabViewsStyle {

// Installs the sheet on the default display once; views call it when made.
void install();

}  // namespace orvo::TabViewsStyle
