/*
 * Builds the tab column's look as one CSS string and registers it with DeskStyle under the name
 * tab-views. Fixed rules are mixed with inserted Desk colours, turned into CSS text by a small
 * helper, and with the pixel sizes declared in the header. The rules match by CSS class, so a
 * class renamed in a view must be renamed here too.
 */
#include "window/TabViewsStyle.h"

#include <string>

#include "core/Desk.h"
#include "kit/DeskStyle.h"

namespace orvo::TabViewsStyle {

namespace {

// The colours are written out rather than named, so the sheet stands on its
// own whatever other sheets the display has.
std::string rgb(Color c) {
    // Only the three channels are written, so the result is opaque; translucent colours are
    // spelled out as rgba() in the sheet itself.
    return "rgb(" + std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue) +
           ")";
}

std::string sheet() {
    const std::string ink = rgb(Desk::ink);
    const std::string muted = rgb(Desk::muted);
    const std::string faint = rgb(Desk::faint);
    const std::string black = rgb(Desk::black);
    // Where selectors weigh the same, the later rule wins, so the order counts.
    // button.narrow-toggle must follow button.column-plain to get its padding and 32px height
    // back, and .tab-row.active must follow .tab-row.hover so that a row with both classes stays
    // white. In a private column, .private .tab-row.active has one class more and beats both.
    return
        // The column's default text and symbol colour.
        ".tab-column { color: " + ink +
        "; }\n"
        ".tab-column.private { color: white; }\n"
        ".tab-column .column-caption { font-family: monospace; font-size: 10px; font-weight: 500; "
        "letter-spacing: 1px; color: " +
        muted +
        "; }\n"
        ".tab-column.private .column-caption { color: rgba(255,255,255,0.5); }\n"

        // Plain buttons: no bezel, no fill of their own, in any state.
        "button.column-plain { background: none; border: none; box-shadow: none; text-shadow: none; "
        "-gtk-icon-shadow: none; border-radius: 0; min-width: 0; min-height: 0; padding: 0; color: inherit; "
        "}\n"
        "button.new-tab-button { min-height: 36px; padding: 0 10px; }\n"
        "button.new-tab-button.narrow { padding: 0; }\n"
        ".new-tab-button .plus-circle { background-color: " +
        black +
        "; border-radius: 10px; "
        "min-width: 20px; min-height: 20px; color: white; -gtk-icon-size: " +
        std::to_string(plusSymbolSize) + "px; }\n"
        ".new-tab-button .new-tab-title { font-size: 13px; font-weight: 500; }\n"
        ".new-tab-button .new-tab-key { font-family: monospace; font-size: 11px; color: " +
        faint +
        "; }\n"
        "button.narrow-toggle { min-height: 32px; padding: 0 10px; color: " +
        muted +
        "; "
        "font-size: 12px; -gtk-icon-size: " +
        std::to_string(narrowSymbolSize) + "px; }\n"
        "button.narrow-toggle.narrow { padding: 0; }\n"
        ".tab-column.private button.narrow-toggle { color: rgba(255,255,255,0.6); }\n"

        // Tab rows.
        ".tab-row { min-height: " + std::to_string(rowHeight) + "px; padding: 0 6px 0 11px; border-radius: 12px; font-size: 13px; "
        "color: rgb(69,71,77); }\n"
        ".tab-row.narrow { padding-left: 0; }\n"
        ".tab-row.hover { background-color: rgba(18,19,22,0.04); }\n"
        ".tab-row.active { background-color: white; color: " +
        ink +
        "; "
        "box-shadow: 0 3px 6px rgba(0,0,0,0.07); }\n"
        ".private .tab-row { color: rgba(255,255,255,0.7); }\n"
        ".private .tab-row.active { background-color: rgb(42,38,56); color: white; box-shadow: none; }\n"
        ".tab-row button.tab-close { min-width: 22px; min-height: 22px; -gtk-icon-size: " +
        std::to_string(closeSymbolSize) + "px; }\n"

        // Pinned tiles look the same in private windows.
        ".pinned-tile { min-height: 40px; border-radius: 14px; background-color: rgba(255,255,255,0.55); }\n"
        ".pinned-tile.active { background-color: white; }\n";
}

}  // namespace

void install() {
    // The whole string is built on each call, before addSheet sees the name; nothing here
    // remembers an earlier call.
    DeskStyle::addSheet("tab-views", sheet());
}

}  // namespace orvo::TabViewsStyle
