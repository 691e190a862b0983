/*
 * Checks FileManager::showItem against a D-Bus session bus that is started and stopped around each
 * test. One test answers on the bus as org.freedesktop.FileManager1 and compares the URIs it
 * receives; the other leaves that name unowned and looks for the parent folder being opened by a
 * scripted default application. Results arrive asynchronously, so the tests run the main loop
 * until a condition holds or test::patience runs out. The D-Bus callbacks get the fixture as user
 * data and set the members that those conditions poll.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gio/gio.h>

#include "platform/FileManager.h"
#include "platform/MainLoop.h"
#include "support/Limits.h"
#include "support/TestEnvironment.h"

using namespace orvo;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Expects an absolute path, since g_filename_to_uri returns null for a relative one. Special
// characters are escaped: "report 2.pdf" ends up as "report%202.pdf".
std::string uriOf(const fs::path& path) {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string text = uri;
    g_free(uri);
    return text;
}

// A private session bus, so the test never reaches the user's file manager.
class PrivateSessionBus : public testing::Test {
  protected:
    void SetUp() override {
        bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
        // Must come before g_bus_get_sync: it points the session bus address in the environment at
        // the new daemon, which the connection then picks up.
        g_test_dbus_up(bus_);
        connection_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        ASSERT_TRUE(connection_);
        file_ = test::makeTempDir("Downloads") / "report 2.pdf";
        std::ofstream(file_) << "pdf";
    }
    void TearDown() override {
        // Both ids stay 0 in a test that never calls serveFileManager, and then there is nothing
        // to undo.
        if (owner_)
            g_bus_unown_name(owner_);
        if (registration_)
            g_dbus_connection_unregister_object(connection_, registration_);
        // Released before the bus goes down, because g_test_dbus_down waits for the shared session
        // connection to disappear.
        g_object_unref(connection_);
        g_test_dbus_down(bus_);
        g_object_unref(bus_);
    }

    // Plays the file manager: owns its name and records ShowItems calls.
    void serveFileManager() {
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
            "<node><interface name='org.freedesktop.FileManager1'>"
            "<method name='ShowItems'><arg type='as' name='uris' direction='in'/>"
            "<arg type='s' name='startupId' direction='in'/></method>"
            "</interface></node>",
            nullptr);
        static const GDBusInterfaceVTable vtable = {&PrivateSessionBus::onCall, nullptr, nullptr, {}};
        registration_ =
            g_dbus_connection_register_object(connection_, "/org/freedesktop/FileManager1",
                                              node->interfaces[0], &vtable, this, nullptr, nullptr);
        // The registration holds its own reference to the interface description, so the parsed
        // node can go.
        g_dbus_node_info_unref(node);
        // The name is requested only after the object is registered, so a caller that sees the
        // name owned also finds the object.
        owner_ = g_bus_own_name_on_connection(connection_, "org.freedesktop.FileManager1",
                                              G_BUS_NAME_OWNER_FLAGS_NONE, &PrivateSessionBus::onNameAcquired,
                                              nullptr, this, nullptr);
        ASSERT_TRUE(runMainLoopUntil([&] { return acquired_; }, test::patience));
    }
    static void onNameAcquired(GDBusConnection*, const gchar*, gpointer data) {
        static_cast<PrivateSessionBus*>(data)->acquired_ = true;
    }
    static void onCall(GDBusConnection*,
                       const gchar*,
                       const gchar*,
                       const gchar*,
                       const gchar* method,
                       GVariant* parameters,
                       GDBusMethodInvocation* invocation,
                       gpointer data) {
        auto* self = static_cast<PrivateSessionBus*>(data);
        if (g_strcmp0(method, "ShowItems") == 0) {
            const gchar** uris = nullptr;
            const gchar* startup = nullptr;
            // "^a&s" allocates only the null-terminated array; the strings still belong to
            // parameters. Hence the copies into std::string and g_free rather than g_strfreev.
            g_variant_get(parameters, "(^a&s&s)", &uris, &startup);
            std::vector<std::string> shown;
            for (const gchar** uri = uris; uri && *uri; ++uri)
                shown.emplace_back(*uri);
            g_free(uris);
            self->shown_ = shown;
        }
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    GTestDBus* bus_ = nullptr;
    GDBusConnection* connection_ = nullptr;
    guint registration_ = 0;
    guint owner_ = 0;
    bool acquired_ = false;
    // Empty until ShowItems arrives, which keeps "not called" distinct from a call with an empty
    // list.
    std::optional<std::vector<std::string>> shown_;
    fs::path file_;
};

}  // namespace

TEST_F(PrivateSessionBus, FileManagerShowsTheFileSelected) {
    serveFileManager();
    FileManager::showItem(file_);
    ASSERT_TRUE(runMainLoopUntil([&] { return shown_.has_value(); }, test::patience));
    EXPECT_EQ(*shown_, std::vector<std::string>{uriOf(file_)});
}

TEST_F(PrivateSessionBus, WithoutFileManagerTheFolderOpensInTheDefaultApplication) {
    // The default application for folders is a script that writes down what
    // it was asked to open.
    const fs::path opened = test::home() / "opened.txt";
    const fs::path applications = test::home() / ".local/share/applications";
    fs::create_directories(applications);
    // In sh -c the word after the script becomes $0, so the "sh" before %u makes the opened target
    // $1. The script writes to a .part file and renames it, so once opened.txt exists its content
    // is complete.
    std::ofstream(applications / "orvo-test-folders.desktop")
        << "[Desktop Entry]\nType=Application\nName=Folders\nMimeType=inode/directory;\n"
        << "Exec=/bin/sh -c 'printf %s \"$1\" > " << opened.string() << ".part && mv " << opened.string()
        << ".part " << opened.string() << "' sh %u\n";
    // The entry must equal the .desktop file's name, which serves as its id in the applications
    // folder.
    std::ofstream(test::home() / ".config/mimeapps.list")
        << "[Default Applications]\ninode/directory=orvo-test-folders.desktop\n";

    FileManager::showItem(file_);
    ASSERT_TRUE(runMainLoopUntil([&] { return fs::exists(opened); }, test::patience));
    std::ifstream in(opened);
    const std::string target(std::istreambuf_iterator<char>(in), {});
    // GIO hands a local folder to the application as a URI or as a path.
    EXPECT_TRUE(target == uriOf(file_.parent_path()) || target == file_.parent_path().string()) << target;
}
