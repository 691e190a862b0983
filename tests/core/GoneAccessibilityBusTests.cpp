#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include "core/OrvoWebView.h"
#include "core/WebViewConfiguration.h"
#include "platform/AccessibilityBusAddress.h"
#include "platform/MainLoop.h"
#include "support/Limits.h"
#include "support/TestEnvironment.h"

using namespace orvo;

// A desktop can name an accessibility bus whose folder is gone: a runtime
// folder emptied at the end of a login while the X server or the session bus
// goes on, a variable inherited from an older session. The web engine binds
// that folder into the sandbox of each web process's bus proxy, and ended the
// whole browser when it was not there; pages now open without that bus.

namespace {

constexpr const char* roleVariable = "ORVO_GONE_A11Y_BUS_SOURCE";

// Where the desktop names the bus, each place the engine looks.
enum class Source { environment, sessionBus };

std::string sourceName(const testing::TestParamInfo<Source>& info) {
    switch (info.param) {
        case Source::environment:
            return "Environment";
        case Source::sessionBus:
            return "SessionBus";
    }
    return "";
}

// A bus launcher on the process's session bus that answers with `address`,
// as at-spi's does, on a connection and a thread of its own: the engine asks
// it with a call that holds the main thread until the answer comes.
class BusLauncher {
  public:
    explicit BusLauncher(std::string address) : address_(std::move(address)) {
        std::promise<bool> owned;
        auto ready = owned.get_future();
        thread_ = std::thread([this, &owned] { serve(owned); });
        owns_ = ready.get();
    }
    ~BusLauncher() {
        if (context_)
            g_main_context_invoke(
                context_,
                +[](gpointer loop) {
                    g_main_loop_quit(static_cast<GMainLoop*>(loop));
                    return FALSE;
                },
                loop_);
        thread_.join();
    }
    BusLauncher(const BusLauncher&) = delete;
    BusLauncher& operator=(const BusLauncher&) = delete;

    bool owns() const { return owns_; }

  private:
    void serve(std::promise<bool>& owned) {
        GMainContext* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
            std::getenv("DBUS_SESSION_BUS_ADDRESS"),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        bool named = false;
        if (connection) {
            GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
                "<node><interface name='org.a11y.Bus'><method name='GetAddress'>"
                "<arg type='s' name='address' direction='out'/></method></interface></node>",
                nullptr);
            static const GDBusInterfaceVTable vtable = {
                +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                    GDBusMethodInvocation* invocation, gpointer self) {
                    g_dbus_method_invocation_return_value(
                        invocation, g_variant_new("(s)", static_cast<BusLauncher*>(self)->address_.c_str()));
                },
                nullptr,
                nullptr,
                {}};
            g_dbus_connection_register_object(connection, "/org/a11y/bus", node->interfaces[0], &vtable, this,
                                              nullptr, nullptr);
            g_dbus_node_info_unref(node);
            GVariant* reply = g_dbus_connection_call_sync(
                connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "RequestName", g_variant_new("(su)", "org.a11y.Bus", 0u), G_VARIANT_TYPE("(u)"),
                G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
            if (reply) {
                guint32 result = 0;
                g_variant_get(reply, "(u)", &result);
                named = result == 1;  // DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER
                g_variant_unref(reply);
            }
        }
        loop_ = g_main_loop_new(context, FALSE);
        context_ = context;
        owned.set_value(named);
        g_main_loop_run(loop_);
        g_main_loop_unref(loop_);
        if (connection)
            g_object_unref(connection);
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }

    std::string address_;
    std::thread thread_;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    bool owns_ = false;
};

// The child's part: names a bus in a folder that is gone where `source`
// says, then opens a page in one of the browser's web views.
void openAPageWithTheBusNamedIn(Source source) {
    const auto folder = test::makeTempDir("a11y");
    std::filesystem::remove_all(folder);
    const std::string address =
        "unix:path=" + (folder / "bus_0").string() + ",guid=0123456789abcdef0123456789abcdef";
    std::unique_ptr<BusLauncher> launcher;
    switch (source) {
        case Source::environment:
            setenv("AT_SPI_BUS_ADDRESS", address.c_str(), 1);
            break;
        case Source::sessionBus:
            launcher = std::make_unique<BusLauncher>(address);
            ASSERT_TRUE(launcher->owns()) << "the bus launcher did not get its name";
            break;
    }
    ASSERT_EQ(AccessibilityBusAddress::find(), address) << "the engine would not find the bus named";

    OrvoWebView web(WebViewConfiguration::make(true, Uuid(), "Version/26.0 Safari/605.1.15"));
    bool finished = false;
    g_signal_connect(web.view(), "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer done) {
                         if (event == WEBKIT_LOAD_FINISHED)
                             *static_cast<bool*>(done) = true;
                     }),
                     &finished);
    webkit_web_view_load_html(web.view(), "<p>opened</p>", "http://127.0.0.1/");
    EXPECT_TRUE(runMainLoopUntil([&] { return finished; }, test::patience)) << "the page did not open";
    g_signal_handlers_disconnect_by_data(web.view(), &finished);
}

class GoneAccessibilityBus : public testing::TestWithParam<Source> {};

}  // namespace

// Each case runs in a process of its own: the engine reads the address once
// per process, and a failing start ends the process.
TEST_P(GoneAccessibilityBus, PagesOpenWithoutIt) {
    if (std::getenv(roleVariable)) {
        openAPageWithTheBusNamedIn(GetParam());
        return;
    }
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    char* argv[] = {const_cast<char*>("/proc/self/exe"), const_cast<char*>(filter.c_str()), nullptr};
    gchar** environment = g_environ_setenv(g_get_environ(), roleVariable, "1", true);
    environment = g_environ_unsetenv(environment, "AT_SPI_BUS_ADDRESS");
    gchar* out = nullptr;
    gchar* err = nullptr;
    gint status = 0;
    GError* error = nullptr;
    const bool ran = g_spawn_sync(nullptr, argv, environment, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err,
                                  &status, &error);
    g_strfreev(environment);
    const std::string output = std::string(out ? out : "") + (err ? err : "");
    g_free(out);
    g_free(err);
    ASSERT_TRUE(ran) << (error ? error->message : "");
    g_clear_error(&error);
    EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(Sources,
                         GoneAccessibilityBus,
                         testing::Values(Source::environment, Source::sessionBus),
                         sourceName);
