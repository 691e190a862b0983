/*
 * Checks that the default-browser button, in the settings window and in the first-run window,
 * makes the application's desktop file the handler for web links. A real click goes through the
 * running application to the desktop's settings, and the tests read the result back from the
 * user's mimeapps.list. The desktop file has to be installed before the click, and the "onboarded"
 * flag set before launch where the first-run window must stay away.
 */
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <gio/gdesktopappinfo.h>
#include <gtkmm.h>

#include "../core/RealInput.h"
#include "app/AppDelegate.h"
#include "app/WindowTestSupport.h"
#include "platform/Defaults.h"
#include "platform/MainLoop.h"
#include "settings/OnboardingWindow.h"
#include "settings/SettingsTestSupport.h"
#include "settings/SettingsWindow.h"
#include "support/Limits.h"
#include "support/TestEnvironment.h"

using namespace orvo;
using namespace std::chrono_literals;

namespace {

const std::filesystem::path dataHome() {
    // The variable must be set before this is called: getenv gives null otherwise, and no path can
    // be made from null.
    return std::getenv("XDG_DATA_HOME");
}

// Our own desktop file, installed into the temporary data folder where the
// desktop looks for applications.
void installDesktopFile() {
    // The desktop takes an application only when its program is on the path,
    // as an installed Orvo is.
    const std::string path = std::string(ORVO_BINARY_DIR) + ":" + std::getenv("PATH");
    // This lasts for the rest of the process, so a second call puts the folder in front once more.
    setenv("PATH", path.c_str(), 1);
    const auto folder = dataHome() / "applications";
    std::filesystem::create_directories(folder);
    // copy_file throws when the target exists, so the data folder must not already hold the file.
    std::filesystem::copy_file(std::filesystem::path(ORVO_SOURCE_DIR) / "data/eu.drelk.Orvo.desktop",
                               folder / "eu.drelk.Orvo.desktop");
    // GIO reads the application folders once per process and then follows
    // them by watching, which reports a new file a little later (a folder
    // made anew after an earlier case emptied the home, only once its
    // watcher finds it again).
    const bool known = runMainLoopUntil(
        [] {
            // A result that isn't null is a reference owned here and must be given back; only
            // whether the file was found matters.
            GDesktopAppInfo* info = g_desktop_app_info_new("eu.drelk.Orvo.desktop");
            if (info)
                g_object_unref(info);
            return info != nullptr;
        },
        test::patience);
    // Marks the test as failed but doesn't stop it, so the caller still runs on to its own checks.
    if (!known)
        ADD_FAILURE() << "GIO never found the installed desktop file";
}

// The [Default Applications] section of the user's mimeapps.list.
std::map<std::string, std::string> defaultApplications() {
    // If the file doesn't exist, the loop reads nothing and the map stays empty, which is what the
    // failure case looks for.
    std::ifstream in(std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "mimeapps.list");
    std::map<std::string, std::string> found;
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        // Every header switches the flag, so entries of the same name in other sections are not
        // taken.
        if (!line.empty() && line.front() == '[') {
            inSection = line == "[Default Applications]";
            continue;
        }
        // Splits at the first equals sign: "x-scheme-handler/http=a.desktop;" gives the key before
        // it and the value "a.desktop;", semicolon included.
        const auto equals = line.find('=');
        if (inSection && equals != std::string::npos)
            found[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return found;
}

class DefaultBrowserSetting : public testing::Test {
  protected:
    void launch() {
        // NON_UNIQUE keeps the application from handing its launch to another running one with the
        // same id.
        app_ = AppDelegate::create("eu.drelk.Orvo.DefaultBrowserTests", Gio::Application::Flags::NON_UNIQUE);
        ASSERT_TRUE(app_->register_application());
        ASSERT_TRUE(runMainLoopUntil([&] { return app_->launched(); }, test::patience));
    }
    void TearDown() override { test::endApplication(app_); }

    SettingsView& openSettings() {
        // The action comes first, as the window and the view are dereferenced right after it and
        // must exist by then.
        app_->activate_action("settings");
        Gtk::Window* window = SettingsWindow::shared().window();
        EXPECT_TRUE(test::waitUntilShown(*window));
        return *SettingsWindow::shared().view();
    }

    Glib::RefPtr<AppDelegate> app_;
};

TEST_F(DefaultBrowserSetting, TheButtonRegistersOurDesktopFileForWebLinks) {
    installDesktopFile();
    // With the flag set, the first-run window stays away and can't take the click meant for the
    // settings.
    Defaults::standard().setBool("onboarded", true);
    launch();
    SettingsView& form = openSettings();
    EXPECT_FALSE(form.defaultBrowserAnswer().get_mapped()) << "nothing is told before the button";

    ASSERT_TRUE(test::realClick(form.defaultBrowserButton(), false));
    ASSERT_TRUE(runMainLoopUntil([&] { return form.defaultBrowserAnswer().get_mapped(); }, test::patience));
    EXPECT_EQ(form.defaultBrowserAnswer().get_text(), "Orvo is your default browser");
    const auto defaults = defaultApplications();
    ASSERT_TRUE(defaults.count("x-scheme-handler/http"));
    ASSERT_TRUE(defaults.count("x-scheme-handler/https"));
    // rfind at position 0 asks whether the value starts with the name, as a semicolon or further
    // applications may follow it.
    EXPECT_EQ(defaults.at("x-scheme-handler/http").rfind("eu.drelk.Orvo.desktop", 0), 0u);
    EXPECT_EQ(defaults.at("x-scheme-handler/https").rfind("eu.drelk.Orvo.desktop", 0), 0u);
    EXPECT_FALSE(defaults.count("text/html")) << "only the two link types";
}

TEST_F(DefaultBrowserSetting, WithoutOurDesktopFileTheFailureIsTold) {
    Defaults::standard().setBool("onboarded", true);
    launch();
    SettingsView& form = openSettings();
    // No desktop file was installed here, so the click has nothing to register and must end in the
    // failure text with no entry written.
    ASSERT_TRUE(test::realClick(form.defaultBrowserButton(), false));
    ASSERT_TRUE(runMainLoopUntil([&] { return form.defaultBrowserAnswer().get_mapped(); }, test::patience));
    EXPECT_EQ(form.defaultBrowserAnswer().get_text(), "Orvo could not be made your default browser");
    EXPECT_FALSE(defaultApplications().count("x-scheme-handler/http"));
}

TEST_F(DefaultBrowserSetting, TheFirstRunWindowRegistersToo) {
    installDesktopFile();
    // The flag is left unset, so this launch brings up the first-run window.
    launch();
    OnboardingView& view = *OnboardingWindow::shared().view();
    view.setStep(OnboardingView::lastStep);
    Gtk::Window& window = *OnboardingWindow::shared().window();
    ASSERT_TRUE(test::waitUntilShown(window));
    ASSERT_TRUE(runMainLoopUntil([&] { return view.defaultBrowserButton().get_mapped(); }, test::patience));
    // A page still moving in could carry the button away from the spot being clicked, so the move
    // must end and be drawn first.
    ASSERT_TRUE(runMainLoopUntil([&] { return view.page(OnboardingView::lastStep).progress() == 1.0; },
                                 test::patience))
        << "the last page did not finish coming in";
    ASSERT_TRUE(test::waitForFrames(window)) << "the onboarding window drew no frames";
    ASSERT_TRUE(test::realClick(view.defaultBrowserButton(), false));
    ASSERT_TRUE(runMainLoopUntil([&] { return view.defaultBrowserAnswer().get_mapped(); }, test::patience));
    EXPECT_EQ(view.defaultBrowserAnswer().get_text(), "Orvo is your default browser");
    // A missing key gives an empty string here, so the check fails instead of throwing.
    EXPECT_EQ(defaultApplications()["x-scheme-handler/https"].rfind("eu.drelk.Orvo.desktop", 0), 0u);
    EXPECT_EQ(view.step(), OnboardingView::lastStep) << "the page stays";
}

}  // namespace
