#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include "platform/MainLoop.h"
#include "support/Limits.h"

// Test processes that run on one display (those that make no X server of
// their own, such as the tests without windows, all run on the test
// command's) must not reach each other through it: a session bus that one of
// them starts and leaves behind, or a service started on that bus with its
// home, which goes with it.

namespace {

constexpr const char* roleVariable = "ORVO_SHARED_DISPLAY_ROLE";

// What the web engine asks of the session bus before it starts a web
// process: the address of the accessibility bus, which the bus's launcher
// starts on demand.
void askForTheAccessibilityBus() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus)
        return;
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                                  "GetAddress", nullptr, G_VARIANT_TYPE("(s)"),
                                                  G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (reply)
        g_variant_unref(reply);
    g_object_unref(bus);
}

// Starts a web process and waits until its page has loaded.
void loadAPage() {
    WebKitWebView* view = WEBKIT_WEB_VIEW(g_object_ref_sink(webkit_web_view_new()));
    struct Outcome {
        bool finished = false;
        bool failed = false;
    } outcome;
    g_signal_connect(view, "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                         if (event == WEBKIT_LOAD_FINISHED)
                             static_cast<Outcome*>(data)->finished = true;
                     }),
                     &outcome);
    g_signal_connect(view, "load-failed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer data) {
                         static_cast<Outcome*>(data)->failed = true;
                         return FALSE;
                     }),
                     &outcome);
    webkit_web_view_load_html(view, "<p>shown</p>", "http://127.0.0.1/");
    EXPECT_TRUE(orvo::runMainLoopUntil([&] { return outcome.finished; }, orvo::test::patience))
        << "the page did not load";
    EXPECT_FALSE(outcome.failed);
    g_object_unref(view);
}

// An X server that no test process owns, held by a helper process until the
// value goes, as the test command's display is held for all its tests.
class HostedDisplay {
  public:
    HostedDisplay() {
        char* argv[] = {const_cast<char*>("/proc/self/exe"), nullptr};
        gchar** environment = g_environ_setenv(g_get_environ(), "ORVO_TEST_DISPLAY_HOST", "1", true);
        int out = -1;
        GError* error = nullptr;
        if (g_spawn_async_with_pipes(nullptr, argv, environment, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
                                     &host_, &input_, &out, nullptr, &error)) {
            char c = 0;
            while (read(out, &c, 1) == 1 && c != '\n')
                name_ += c;
            close(out);
        }
        g_clear_error(&error);
        g_strfreev(environment);
    }
    ~HostedDisplay() {
        if (input_ >= 0)
            close(input_);
        if (host_ > 0)
            waitpid(host_, nullptr, 0);
    }
    HostedDisplay(const HostedDisplay&) = delete;
    HostedDisplay& operator=(const HostedDisplay&) = delete;

    // ":N", or empty when the server did not start.
    const std::string& name() const { return name_; }

  private:
    GPid host_ = 0;
    int input_ = -1;
    std::string name_;
};

// Runs this case again as a test process of its own on `display`, in the
// role given, and returns what became of it.
struct ChildRun {
    int status = 0;
    std::string output;
};

ChildRun runOn(const std::string& display, const char* role) {
    char* argv[] = {const_cast<char*>("/proc/self/exe"), const_cast<char*>("--gtest_filter=SharedDisplay.*"),
                    nullptr};
    gchar** environment = g_environ_setenv(g_get_environ(), roleVariable, role, true);
    // As a test without windows runs: on the display it was given.
    environment = g_environ_unsetenv(environment, "ORVO_TEST_OWN_DISPLAY");
    environment = g_environ_setenv(environment, "DISPLAY", display.c_str(), true);
    ChildRun run;
    gchar* out = nullptr;
    gchar* err = nullptr;
    GError* error = nullptr;
    if (!g_spawn_sync(nullptr, argv, environment, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err, &run.status,
                      &error)) {
        run.status = -1;
        run.output = error->message;
        g_clear_error(&error);
    } else {
        run.output = std::string(out ? out : "") + (err ? err : "");
    }
    g_free(out);
    g_free(err);
    g_strfreev(environment);
    return run;
}

}  // namespace

// The first test process asks for the accessibility bus, as the web engine
// does, and ends, taking its home with it; a later one on the same display
// then starts a web process, whose sandbox must not be told of a bus in the
// home that is gone.
TEST(SharedDisplay, AWebProcessStartsAfterAnEndedTestAskedForTheAccessibilityBus) {
    if (const char* role = std::getenv(roleVariable)) {
        if (std::string(role) == "asker")
            askForTheAccessibilityBus();
        else
            loadAPage();
        return;
    }
    const HostedDisplay display;
    ASSERT_FALSE(display.name().empty()) << "no X server could be started";
    const ChildRun asker = runOn(display.name(), "asker");
    ASSERT_TRUE(g_spawn_check_wait_status(asker.status, nullptr)) << asker.output;
    const ChildRun viewer = runOn(display.name(), "viewer");
    EXPECT_TRUE(g_spawn_check_wait_status(viewer.status, nullptr)) << viewer.output;
}
