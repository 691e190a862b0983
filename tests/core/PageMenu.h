#pragma once

#include <string>

#include <gtkmm.h>

namespace orvo::test {

// Picks the item that reads `label` (mnemonic marks aside) from the page's
// own context menu, as the user does: a real right click in the middle of
// the web view `view`, offset by `dx` across, opens the menu the engine
// offers there, and a real click on the item picks it. Returns once the menu
// has closed; fails the test when the menu or the item never shows.
void pickFromPageMenu(Gtk::Widget& view, const std::string& label, int dx = 0);

}  // namespace orvo::test
