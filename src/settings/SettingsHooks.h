#pragma once

#include <functional>
#include <memory>

#include <adwaita.h>

namespace orvo {

// What the settings form shows of other parts of the program, which the form
// cannot reach itself: the application supplies it before the form is made.
// A part left unset leaves its rows out of the form.
struct SettingsHooks {
    // Appends rows to a section of the form and keeps them current; what it
    // returns does that, and the form holds it for as long as it lives.
    using Rows = std::function<std::shared_ptr<void>(AdwPreferencesGroup* section)>;

    // The updater's status line and button, and the version row: in
    // "Updates", after the automatic-update switch.
    Rows updates;
    // Whether this copy can update itself. One that can't shows the
    // automatic-update switch off and fixed: the status row says why.
    bool updatesItself = true;
    // The user's skills: at the end of "Tavvi".
    Rows skills;
    // Opens the window that brings bookmarks and history over from another
    // browser: the button of the "Bookmarks and history" row in "General".
    std::function<void()> importFromBrowser;
};

}  // namespace orvo
