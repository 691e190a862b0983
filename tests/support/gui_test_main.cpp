#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include "support/TestEnvironment.h"

// For tests that make widgets or web views: GTK needs a display, which the
// test command provides with Xvfb when there is none.
int main(int argc, char** argv) {
    orvo::test::prepareEnvironment();
    testing::InitGoogleTest(&argc, argv);
    if (!gtk_init_check()) {
        fprintf(stderr, "no display: run the GUI tests under a display or xvfb-run\n");
        return 1;
    }
    Gtk::init_gtkmm_internals();
    return RUN_ALL_TESTS();
}
