/*
 * Checks how WebViewConfiguration pairs web views with network sessions: private windows each get
 * an ephemeral one, and windows of a profile share the persistent one from WebsiteDataStores. It
 * also covers the user agent, the lifetime of shared objects and the focus callback of a live
 * page. The last test blocks the data folders one after another and expects a working session that
 * keeps nothing.
 */
#include <gtest/gtest.h>

#include <functional>

#include "TabFixture.h"
#include "core/WebsiteDataStores.h"
#include "platform/Paths.h"
#include "support/Limits.h"

using namespace orvo;
using namespace std::chrono_literals;

namespace {

TEST(WebViewConfiguration, PrivateWindowsGetASessionOfTheirOwnThatKeepsNothing) {
    const auto first = WebViewConfiguration::make(true, Uuid(), "Version/26.0 Safari/605.1.15");
    const auto second = WebViewConfiguration::make(true, Uuid(), "Version/26.0 Safari/605.1.15");
    EXPECT_TRUE(webkit_network_session_is_ephemeral(first.session()));
    // Two private windows with equal arguments still get separate sessions, so cookies set in one
    // are not seen in the other.
    EXPECT_NE(first.session(), second.session());
    EXPECT_NE(first.userContentManager(), second.userContentManager());
}

TEST(WebViewConfiguration, WindowsOfAProfileShareItsPersistentSession) {
    const auto profile = Uuid::random();
    const auto first = WebViewConfiguration::make(false, profile, "Version/26.0 Safari/605.1.15");
    const auto second = WebViewConfiguration::make(false, profile, "Version/26.0 Safari/605.1.15");
    EXPECT_FALSE(webkit_network_session_is_ephemeral(first.session()));
    // Configurations and direct callers get the same session object for a profile, so its data has
    // one owner.
    EXPECT_EQ(first.session(), WebsiteDataStores::forProfile(profile));
    EXPECT_EQ(first.session(), second.session());
    EXPECT_NE(first.settings(), second.settings()) << "each window has its own settings and content rules";
}

TEST(WebViewConfiguration, TheUserAgentKeepsThePlatformAndEndsWithTheApplicationName) {
    const auto configuration = WebViewConfiguration::make(true, Uuid(), "Version/26.0 Safari/605.1.15");
    const std::string agent = webkit_settings_get_user_agent(configuration.settings());
    EXPECT_TRUE(agent.starts_with("Mozilla/5.0 (")) << agent;
    EXPECT_NE(agent.find("AppleWebKit/"), std::string::npos) << agent;
    EXPECT_TRUE(agent.ends_with("(KHTML, like Gecko) Version/26.0 Safari/605.1.15")) << agent;
    // First and last position agree only when the text occurs once; a second one would come from a
    // default version left in front of the application name.
    EXPECT_EQ(agent.find("Version/"), agent.rfind("Version/")) << "only one version: " << agent;
    EXPECT_TRUE(webkit_settings_get_enable_fullscreen(configuration.settings()));
    EXPECT_TRUE(webkit_settings_get_enable_media_stream(configuration.settings()));
}

TEST(WebViewConfiguration, CopiesShareTheSameObjects) {
    auto configuration = WebViewConfiguration::make(true, Uuid(), "");
    // A plain pointer that holds no reference, so it does not keep the session alive by itself.
    WebKitNetworkSession* session = configuration.session();
    {
        const WebViewConfiguration copy = configuration;
        EXPECT_EQ(copy.session(), session);
        EXPECT_EQ(copy.settings(), configuration.settings());
        configuration = WebViewConfiguration::make(true, Uuid(), "");
        // The configuration has just been given another session, so the reference held by the copy
        // is what keeps this one valid.
        EXPECT_TRUE(WEBKIT_IS_NETWORK_SESSION(copy.session())) << "the copy keeps the old session alive";
    }
    // The old session may be gone by now, so its address is compared but not followed. The new
    // session was made while the copy still held the old one, so the two cannot share an address.
    EXPECT_NE(configuration.session(), session);
}

class OrvoWebViewFocus : public test::TabFixture {};

TEST_F(OrvoWebViewFocus, CallsOnFocusWhenKeyboardFocusEntersThePage) {
    BrowserTab& first = makeTab();
    BrowserTab& second = makeTab();
    int firstFocused = 0, secondFocused = 0;
    first.webView().onFocus = [&] { ++firstFocused; };
    second.webView().onFocus = [&] { ++secondFocused; };
    second.webView().widget().grab_focus();
    // Focus changes are reported through the main loop, so the counter is waited for and not read
    // straight after the grab.
    ASSERT_TRUE(waitUntil([&] { return secondFocused > 0; }, test::patience));
    EXPECT_EQ(firstFocused, 0);
    first.webView().widget().grab_focus();
    ASSERT_TRUE(waitUntil([&] { return firstFocused > 0; }, test::patience));
    // The focus is on the first page now, so the grab below really moves it and reaches the empty
    // callback.
    second.webView().onFocus = nullptr;
    second.webView().widget().grab_focus();  // without a callback nothing happens
    ASSERT_TRUE(test::runPendingWork());
}

}  // namespace

namespace {

class BlockedDataFolder : public test::TabFixture {};

}  // namespace

// A file where a website data folder belongs leaves the profile on a session
// that keeps nothing, said once on standard error, and pages load on it.
TEST_F(BlockedDataFolder, TheProfileBrowsesOnASessionThatKeepsNothing) {
    server.serve("/page", 200, "text/html", "<html><head><title>Loaded</title></head><body>x</body></html>");
    struct Case {
        const char* name;
        // Takes the profile's id because the second case blocks a folder that depends on it; the
        // other two ignore it.
        std::function<std::filesystem::path(const Uuid&)> blocked;
    };
    const Case cases[] = {
        {"the data folder", [](const Uuid&) { return Paths::dataDir(); }},
        {"the profile's data folder", [](const Uuid& id) { return WebsiteDataStores::dataDir(id); }},
        {"the cache folder", [](const Uuid&) { return Paths::cacheDir(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A profile keeps the session it was first given, so each case needs an id that has none
        // yet.
        const auto profile = Uuid::random();
        const auto blocked = c.blocked(profile);
        // Clears whatever stands at the path, with all it contains, then makes sure the parent
        // exists, so that a plain file can take the folder's place.
        std::filesystem::remove_all(blocked);
        std::filesystem::create_directories(blocked.parent_path());
        ASSERT_TRUE(g_file_set_contents(blocked.c_str(), "not a folder", -1, nullptr));

        // The capture spans both the configuration and the second lookup, so a warning repeated by
        // the lookup would be caught.
        testing::internal::CaptureStderr();
        const auto configuration = WebViewConfiguration::make(false, profile, "Version/26.0 Safari/605.1.15");
        EXPECT_EQ(WebsiteDataStores::forProfile(profile), configuration.session());
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(webkit_network_session_is_ephemeral(configuration.session()));
        // This also holds when the text is absent, since both searches then give npos; the next
        // check makes sure that the blocked path was named.
        EXPECT_EQ(said.find("orvo:"), said.rfind("orvo:")) << said;
        EXPECT_NE(said.find(blocked.string()), std::string::npos) << said;

        BrowserTab tab(configuration, Url::parse(server.url("/page")));
        tab.webView().widget().set_size_request(200, 150);
        box.append(tab.webView().widget());
        EXPECT_TRUE(waitUntil([&] { return tab.title() == "Loaded" && !tab.isLoading.get(); }));
        // The widget leaves the box before the tab is destroyed at the end of this pass.
        box.remove(tab.webView().widget());
        // Clears the way for the next case, which may need a real folder at this place.
        std::filesystem::remove(blocked);
    }
    // With the way clear again, a new profile keeps its data as usual.
    const auto healthy = Uuid::random();
    // Shows that the earlier failures belong to their own profiles and do not turn later ones
    // ephemeral.
    EXPECT_FALSE(webkit_network_session_is_ephemeral(WebsiteDataStores::forProfile(healthy)));
    EXPECT_TRUE(std::filesystem::is_directory(WebsiteDataStores::dataDir(healthy)));
}
