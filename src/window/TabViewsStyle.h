#pragma once

// The style sheet of the tab column and the views in it: captions, the
// column's plain buttons, tab rows and pinned tiles, for normal and private
// windows (a private window's column carries the class `private`).
namespace orvo::TabViewsStyle {

// Installs the sheet on the default display once; views call it when made.
void install();

// The pixel sizes the sheet gives the column's symbols: the new-tab plus,
// the narrow toggle's symbol and a row's close cross.
constexpr int plusSymbolSize = 10;
constexpr int narrowSymbolSize = 13;
constexpr int closeSymbolSize = 9;
// A tab row's least height.
constexpr int rowHeight = 36;

}  // namespace orvo::TabViewsStyle
