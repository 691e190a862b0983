#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app/AppDelegate.h"
#include "app/WindowTestSupport.h"
#include "core/BrowserTab.h"
#include "kit/ContextPopover.h"
#include "platform/MainLoop.h"
#include "support/AccessibilityBus.h"
#include "support/Frames.h"
#include "support/Limits.h"
#include "support/TestServer.h"
#include "window/BrowserTabColumn.h"
#include "window/BrowserView.h"
#include "window/GroupHeader.h"

using namespace orvo;

namespace {

constexpr const char* childVariable = "ORVO_QUIET_RUN_CHILD";
// Printed by the run once the program has ended: what the test program logs
// as it tidies up after it is no part of the run.
constexpr const char* endMark = "-- the run has ended --";

BrowserView* viewOf(Gtk::Window& window) {
    for (Gtk::Widget* child = window.get_child(); child; child = child->get_first_child())
        if (auto* view = dynamic_cast<BrowserView*>(child))
            return view;
    return nullptr;
}

// What a user does in a short run, from inside the application's own loop:
// a page loaded, a group's menu opened and closed, a private window opened
// and closed.
void session(AppDelegate* app, test::TestServer& server) {
    ASSERT_TRUE(runMainLoopUntil([&] { return app->launched(); }, test::patience));
    ASSERT_TRUE(runMainLoopUntil([&] { return app->windows().frontStore() != nullptr; }, test::patience));
    BrowserStore& store = *app->windows().frontStore();
    Gtk::Window& window = *app->windows().windows().front().window;
    BrowserView* view = viewOf(window);
    ASSERT_NE(view, nullptr);

    const std::string url = server.servePage("quiet");
    store.open(url, false);
    auto tab = store.active();
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return tab->title() == "Page quiet" && !tab->isLoading.get(); }, test::patience))
        << "the page did not load";

    const auto group = store.newGroup(*tab);
    GroupHeader* header = nullptr;
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return (header = view->column().header(group.id)) && header->get_mapped(); }, test::patience));
    ContextPopover* menu = ContextPopover::find(*header, "group");
    ASSERT_NE(menu, nullptr);
    menu->popup(10, 10);
    ASSERT_TRUE(runMainLoopUntil([&] { return menu->isOpen(); }, test::patience)) << "the group's menu did not open";
    menu->popdown();
    ASSERT_TRUE(runMainLoopUntil([&] { return !menu->isOpen(); }, test::patience));

    app->activate_action("new-private-window");
    ASSERT_TRUE(runMainLoopUntil([&] { return app->windows().windows().size() == 2; }, test::patience))
        << "no private window opened";
    Gtk::Window& shown = *app->windows().windows().back().window;
    ASSERT_TRUE(runMainLoopUntil([&] { return shown.get_mapped(); }, test::patience));
    shown.close();
    ASSERT_TRUE(runMainLoopUntil([&] { return app->windows().windows().size() == 1; }, test::patience))
        << "the private window did not close";
    ASSERT_TRUE(test::runPendingWork());
}

// The program's run: started, used, then quit from its menu.
void runOnce() {
    test::TestServer server;
    auto app = AppDelegate::create("eu.drelk.Orvo.QuietRunTests", Gio::Application::Flags::NON_UNIQUE);
    Glib::signal_idle().connect_once([&] {
        session(app.get(), server);
        app->activate_action("quit");
    });
    char name[] = "orvo";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(app->run(1, argv), 0);
    app.reset();
    g_printerr("%s\n", endMark);
}

// The lines of GTK's and GLib's own warnings and criticals in `log`; the web
// engine's and the desktop services' are theirs.
std::vector<std::string> warningsOfOurs(const std::string& log) {
    const char* const domains[] = {"Gtk-", "Gdk-", "Gsk-", "GLib-", "GLib-GObject-", "GLib-GIO-", "Adwaita-",
                                   "Gtkmm-", "glibmm-"};
    std::vector<std::string> found;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        const bool loud = line.find("-CRITICAL **") != std::string::npos ||
                          line.find("-WARNING **") != std::string::npos;
        if (!loud)
            continue;
        for (const char* domain : domains)
            if (line.find(std::string("): ") + domain) != std::string::npos) {
                found.push_back(line);
                break;
            }
    }
    return found;
}

// A run of the browser prints no warning or critical of GTK's or GLib's: each
// one is a fault of ours (a handler disconnected twice, a role set too late).
// The run goes in a process of its own, as the program's does, and its
// standard error is read whole: once as most desktops run it, and once with
// a screen reader's accessibility bus, where GTK keeps every widget's
// accessible object and checks each change made to it.
TEST(QuietRun, AStartAPageAGroupMenuAPrivateWindowAndQuitWarnOfNothing) {
    if (const char* child = std::getenv(childVariable)) {
        // The test set-up turns accessibility off for every test program;
        // GTK reads these when it first makes an accessible object.
        if (std::string(child) == "accessible") {
            setenv("GTK_A11Y", "atspi", 1);
            unsetenv("NO_AT_BRIDGE");
        }
        runOnce();
        return;
    }
    for (const bool accessible : {false, true}) {
        SCOPED_TRACE(accessible ? "with the accessibility bus" : "without it");
        const std::string filter = "--gtest_filter=QuietRun.*";
        char* argv[] = {const_cast<char*>("/proc/self/exe"), const_cast<char*>(filter.c_str()), nullptr};
        gchar** environment = g_get_environ();
        environment = g_environ_setenv(environment, childVariable, accessible ? "accessible" : "1", true);
        test::AccessibilityBus bus;
        if (accessible) {
            ASSERT_TRUE(bus.start()) << "the private accessibility bus and registry did not start";
            environment = g_environ_setenv(environment, "AT_SPI_BUS_ADDRESS", bus.address().c_str(), true);
        }
        gchar* out = nullptr;
        gchar* err = nullptr;
        gint status = 0;
        GError* error = nullptr;
        const bool ran = g_spawn_sync(nullptr, argv, environment, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err,
                                      &status, &error);
        g_strfreev(environment);
        const std::string output = out ? out : "";
        std::string log = err ? err : "";
        const auto end = log.find(endMark);
        EXPECT_NE(end, std::string::npos) << "the run did not end: " << log;
        if (end != std::string::npos)
            log.resize(end);
        g_free(out);
        g_free(err);
        ASSERT_TRUE(ran) << (error ? error->message : "");
        g_clear_error(&error);
        EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << output << log;
        for (const auto& line : warningsOfOurs(log))
            ADD_FAILURE() << line;
    }
}

}  // namespace
