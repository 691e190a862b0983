#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <gio/gio.h>
#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>

#include "platform/DefaultBrowser.h"
#include "platform/MainLoop.h"
#include "support/TestEnvironment.h"

using namespace orvo;

namespace {

std::string defaultFor(const char* type) {
    GAppInfo* info = g_app_info_get_default_for_type(type, FALSE);
    if (!info)
        return "";
    std::string id = g_app_info_get_id(info) ? g_app_info_get_id(info) : "";
    g_object_unref(info);
    return id;
}

// GIO reads a folder of desktop files once and then follows it by a file
// monitor: a file written after an earlier lookup is found once the monitor
// has reported it.
bool installed(const char* id) {
    return runMainLoopUntil(
        [id] {
            GDesktopAppInfo* info = g_desktop_app_info_new(id);
            if (info)
                g_object_unref(info);
            return info != nullptr;
        },
        std::chrono::seconds(10));
}

// The desktop file goes into the temporary home's data folder, where the
// desktop's own lookup finds installed applications.
TEST(DefaultBrowser, BecomesTheHandlerOfHttpAndHttpsLinks) {
    const auto folder = test::home() / ".local/share/applications";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "eu.drelk.OrvoTest.desktop")
        << "[Desktop Entry]\nType=Application\nName=Orvo\n"
           "Exec=true %U\n"
           "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n";
    ASSERT_TRUE(installed("eu.drelk.OrvoTest.desktop"));
    EXPECT_FALSE(DefaultBrowser::isDefault("eu.drelk.OrvoTest.desktop"));
    ASSERT_TRUE(DefaultBrowser::makeDefault("eu.drelk.OrvoTest.desktop"));
    EXPECT_TRUE(DefaultBrowser::isDefault("eu.drelk.OrvoTest.desktop"));
    EXPECT_EQ(defaultFor("x-scheme-handler/http"), "eu.drelk.OrvoTest.desktop");
    EXPECT_EQ(defaultFor("x-scheme-handler/https"), "eu.drelk.OrvoTest.desktop");
    EXPECT_NE(defaultFor("x-scheme-handler/mailto"), "eu.drelk.OrvoTest.desktop");
}

TEST(DefaultBrowser, AnUninstalledApplicationChangesNothing) {
    EXPECT_FALSE(DefaultBrowser::makeDefault("eu.drelk.NotInstalled.desktop"));
    EXPECT_FALSE(DefaultBrowser::isDefault("eu.drelk.NotInstalled.desktop"));
    EXPECT_NE(defaultFor("x-scheme-handler/http"), "eu.drelk.NotInstalled.desktop");
}

}  // namespace
