/*
 * Tests the update views against a real Updater talking to a loopback server that offers a signed
 * feed and archive for build 11. PillTest sets up server, key, installation and updater, and
 * SettingsRowsTest adds the settings rows on top of it. Tests drive the views through button
 * signals, turn the main loop until the updater reaches a state, then compare a short text of what
 * is visible. The ask card and the status table are tested without an updater. The automatic
 * setting lives in shared defaults, so tests that depend on it being unset remove it first.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/Defaults.h"
#include "platform/MainLoop.h"
#include "support/Limits.h"
#include "support/SigningKey.h"
#include "support/TarWriter.h"
#include "support/TestEnvironment.h"
#include "support/TestServer.h"
#include "updater/UpdateAsk.h"
#include "updater/UpdatePill.h"
#include "updater/UpdateSettingsRows.h"
#include "updater/UpdateStatus.h"
#include "updater/Updater.h"

using namespace orvo;
using namespace std::chrono_literals;
using orvo::test::TarWriter;
namespace fs = std::filesystem;

namespace {

// Presses a button the way a click does: its "clicked" signal.
void click(Gtk::Button& button) {
    // Handlers run before this returns, so a test can look at their direct effects at once.
    // Emitting the signal does not test whether the button is sensitive.
    g_signal_emit_by_name(button.gobj(), "clicked");
}

std::string sha256(const std::string& bytes) {
    // The length is passed, so zero bytes inside an archive are hashed too. GLib allocates the hex
    // text, which is copied before it is freed.
    gchar* digest = g_compute_checksum_for_data(G_CHECKSUM_SHA256,
                                                reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string out = digest;
    g_free(digest);
    return out;
}

// The pill of a real updater that a loopback site offers build 11 to.
struct PillTest : ::testing::Test {
    // Members are destroyed in reverse order: the pill goes before the updater it refers to, and
    // the updater before the server and key.
    test::TestServer server;
    test::SigningKey key;
    fs::path app = test::makeTempDir("install") / "orvo";
    std::unique_ptr<Updater> updater;
    std::unique_ptr<UpdatePill> pill;
    int quits = 0;

    void SetUp() override {
        fs::create_directories(app / "bin");
        std::ofstream(app / "orvo-release") << "1.0\n";
        std::ofstream(app / "bin/orvo") << "#!/bin/sh\n";
        fs::permissions(app / "bin/orvo", fs::perms::owner_all);
        // A test in the same process may have stored an answer, which would change whether an
        // offer waits or downloads.
        Defaults::standard().remove(Updater::automaticKey);
        const std::string archive = TarWriter::release("orvo-2.0").gzip();
        server.serve("/orvo-2.0.tar.gz", 200, "application/gzip", archive);
        // The checksum covers the exact archive bytes served, and the signature below covers the
        // exact feed text. A change to either has to be made before its hash or signature is
        // taken.
        const std::string feed = R"({"version": "2.0", "build": 11, "url": ")" +
                                 server.url("/orvo-2.0.tar.gz") + R"(", "sha256": ")" + sha256(archive) +
                                 R"("})";
        server.serve("/orvo/linux/a/update.json", 200, "application/json", feed);
        server.serve("/orvo/linux/a/update.json.sig", 200, "application/octet-stream", key.sign(feed));
        Updater::Config config;
        config.site = "127.0.0.1";
        config.origin = server.url("");
        // This is the "a" in the feed's path above; the two have to agree for the updater to find
        // the feed.
        config.arch = "a";
        config.publicKey = key.publicKey();
        config.installation = app;
        config.currentVersion = "1.0";
        // Lower than the feed's build 11, which makes the feed an offer.
        config.currentBuild = 10;
        // Counts the request to quit in place of ending the test process.
        config.quit = [this] { ++quits; };
        updater = std::make_unique<Updater>(config);
        pill = std::make_unique<UpdatePill>(*updater);
    }

    // What the pill shows: "" when hidden.
    std::string shown() const {
        if (!pill->get_visible())
            return "";
        // Visible parts are joined without a separator, so two showing at once give a text that
        // matches none of the expectations.
        std::string out;
        if (pill->updateButton().get_visible())
            out += "update:" + pill->updateButton().get_tooltip_text();
        if (pill->spinner().get_visible())
            out += std::string("spinner:") + (pill->spinner().get_spinning() ? "spinning" : "still");
        if (pill->restartButton().get_visible())
            out += "restart:" + pill->restartButton().get_tooltip_text();
        return out;
    }

    void waitFor(Updater::State::Kind kind) {
        // A failed ASSERT returns from this helper alone; the calling test goes on with the
        // failure recorded.
        ASSERT_TRUE(runMainLoopUntil([&] { return updater->state().kind == kind; }, test::patience));
    }
};

}  // namespace

TEST_F(PillTest, FollowsEveryState) {
    EXPECT_EQ(shown(), "");
    updater->check(false);
    // The state changes within check() itself, before the main loop turns, and the pill stays
    // hidden while checking.
    EXPECT_EQ(updater->state(), Updater::State::checking());
    EXPECT_EQ(shown(), "");
    // With false and no stored setting, the check stops at the offer and waits for the button.
    waitFor(Updater::State::Kind::available);
    EXPECT_EQ(shown(), "update:Download Orvo 2.0");

    click(pill->updateButton());
    EXPECT_EQ(shown(), "spinner:spinning");
    EXPECT_EQ(pill->spinner().get_tooltip_text(), "Downloading the update\u2026");
    waitFor(Updater::State::Kind::ready);
    EXPECT_EQ(shown(), "restart:Orvo 2.0 is ready");
    EXPECT_TRUE(pill->restartButton().has_css_class("appearing"));

    click(pill->restartButton());
    // The quit may come after the click has returned, so it is awaited.
    ASSERT_TRUE(runMainLoopUntil([this] { return quits == 1; }, test::patience));
}

TEST_F(PillTest, ShowsNoOfferInAutomaticModeAndNothingForFailures) {
    Defaults::standard().setBool(Updater::automaticKey, true);
    // In automatic mode the offer moves straight on to the download.
    updater->check(false);
    // The loop has to stop in this passing state, since the spinner is gone once the download is
    // ready.
    waitFor(Updater::State::Kind::downloading);
    EXPECT_EQ(shown(), "spinner:spinning");
    waitFor(Updater::State::Kind::ready);

    Updater::Config broken;
    broken.site = "127.0.0.1";
    // The server has no route below this path and answers 404, so the check fails.
    broken.origin = server.url("/nowhere");
    Updater failing(broken);
    UpdatePill failingPill(failing);
    failing.check(true);
    ASSERT_TRUE(runMainLoopUntil([&] { return failing.state().kind == Updater::State::Kind::failed; },
                                 test::patience));
    // Even a check made with true, as the user asks for it, leaves the pill hidden when it fails.
    EXPECT_FALSE(failingPill.get_visible());
}

TEST(UpdateAskCard, EachTapAnswersOnceAndWritesNothing) {
    // Removed first, so that a value found at the end could only have been written by the card.
    Defaults::standard().remove(Updater::automaticKey);
    std::vector<bool> answers;
    UpdateAsk card([&answers](bool answer) { answers.push_back(answer); });
    click(card.automaticButton());
    click(card.askButton());
    // The repeated tap shows that the card does not swallow a second answer: two taps on this
    // button give two false values.
    click(card.askButton());
    EXPECT_EQ(answers, (std::vector<bool>{true, false, false}));
    EXPECT_FALSE(Updater::automatic().has_value());
}

TEST(UpdateStatusTable, LineAndButtonForEveryState) {
    using Button = UpdateStatus::Button;
    // UpdateStatus::of() maps a state to a line, a button and whether it can be pressed, with no
    // window needed. Ready is the one state here that changes the button, and checking the one
    // that turns it off; a failure's text becomes the line unchanged.
    const struct {
        Updater::State state;
        UpdateStatus expected;
    } cases[] = {
        {Updater::State::available("2.0"), {"Orvo 2.0 is available.", Button::checkNow, true}},
        {Updater::State::downloading("2.0"), {"Downloading Orvo 2.0\u2026", Button::checkNow, true}},
        {Updater::State::ready("2.0"),
         {"Orvo 2.0 is ready. Restart to finish.", Button::restartToUpdate, true}},
        {Updater::State::failed("The update could not be checked."),
         {"The update could not be checked.", Button::checkNow, true}},
        {Updater::State::idle(), {"Orvo checks for updates on its own.", Button::checkNow, true}},
        {Updater::State::checking(), {"Checking\u2026", Button::checkNow, false}},
        {Updater::State::upToDate(), {"Orvo is up to date.", Button::checkNow, true}},
    };
    for (const auto& c : cases) {
        const UpdateStatus status = UpdateStatus::of(c.state);
        EXPECT_EQ(status.line, c.expected.line);
        // The expected line is added to the message to tell which row of the table failed.
        EXPECT_EQ(status.button, c.expected.button) << c.expected.line;
        EXPECT_EQ(status.enabled, c.expected.enabled) << c.expected.line;
    }
    EXPECT_STREQ(UpdateStatus::title(Button::checkNow), "Check Now");
    EXPECT_STREQ(UpdateStatus::title(Button::restartToUpdate), "Restart to Update");
}

namespace {

// The settings rows of the same real updater, in a section of a shown form.
struct SettingsRowsTest : PillTest {
    // The window holds the page and so the section, to which the fixture keeps a plain pointer.
    // These members are destroyed before those of PillTest, so the rows go before their updater.
    Gtk::Window window;
    AdwPreferencesGroup* section = nullptr;
    std::unique_ptr<UpdateSettingsRows> rows;
    std::vector<std::string> opened;

    void SetUp() override {
        // Comes first because the rows below need the updater it creates.
        PillTest::SetUp();
        // Adwaita has to be initialised before its widgets are made.
        adw_init();
        auto* page = adw_preferences_page_new();
        section = ADW_PREFERENCES_GROUP(adw_preferences_group_new());
        adw_preferences_page_add(ADW_PREFERENCES_PAGE(page), section);
        gtk_window_set_child(window.gobj(), page);
        // Links are recorded as text in opened, so no browser is involved.
        rows = std::make_unique<UpdateSettingsRows>(
            *updater, section, [this](const Url& url) { opened.push_back(url.absoluteString()); });
        // Without being presented the rows would not be mapped, which a test checks.
        window.present();
    }

    // The status line and the button as shown: "line | title", with "(off)"
    // after an insensitive button.
    std::string shown() {
        // This function hides the pill's shown() from PillTest, so tests of this fixture compare
        // the rows.
        std::string out = rows->statusLabel().get_text() + " | " + rows->actionButton().get_label();
        return rows->actionButton().get_sensitive() ? out : out + " (off)";
    }
};

}  // namespace

TEST_F(SettingsRowsTest, TheButtonFollowsTheUpdatersState) {
    EXPECT_EQ(shown(), "Orvo checks for updates on its own. | Check Now");
    ASSERT_TRUE(rows->statusLabel().get_mapped());
    EXPECT_TRUE(rows->statusLabel().has_css_class("dim-label"));

    click(rows->actionButton());
    // Read before the main loop turns, while the check cannot have finished yet.
    EXPECT_EQ(shown(), "Checking\u2026 | Check Now (off)");
    // A press while the check runs does nothing: the button takes none.
    click(rows->actionButton());
    // Asked for by the user, the check goes on to download what it finds.
    waitFor(Updater::State::Kind::downloading);
    EXPECT_EQ(shown(), "Downloading Orvo 2.0\u2026 | Check Now");
    waitFor(Updater::State::Kind::ready);
    EXPECT_EQ(shown(), "Orvo 2.0 is ready. Restart to finish. | Restart to Update");

    click(rows->actionButton());
    ASSERT_TRUE(runMainLoopUntil([this] { return quits == 1; }, test::patience));
}

TEST_F(SettingsRowsTest, AnOfferAndAFailureLeaveCheckNowEnabled) {
    updater->check(false);
    waitFor(Updater::State::Kind::available);
    // An offer changes the line but not the button, which still reads Check Now.
    EXPECT_EQ(shown(), "Orvo 2.0 is available. | Check Now");

    // The next check finds the site gone and says so in the status line.
    server.serve("/orvo/linux/a/update.json", 404, "text/plain", "gone");
    // Serving the same path again has replaced the feed, so this check meets the 404.
    click(rows->actionButton());
    waitFor(Updater::State::Kind::failed);
    // The expected text comes from the updater, which leaves its wording free; the next line keeps
    // an empty message from passing.
    EXPECT_EQ(shown(), updater->state().text + " | Check Now");
    EXPECT_FALSE(updater->state().text.empty());
}

TEST_F(SettingsRowsTest, TheVersionRowHandsTheWhatsNewPageOver) {
    // The title carries the configured current version, not the 2.0 on offer.
    EXPECT_STREQ(adw_preferences_row_get_title(ADW_PREFERENCES_ROW(rows->versionRow())), "Orvo 1.0");
    EXPECT_EQ(rows->whatsNewButton().get_label(), "What's New");
    EXPECT_TRUE(opened.empty());
    click(rows->whatsNewButton());
    EXPECT_EQ(opened, std::vector<std::string>{updater->whatsNew().absoluteString()});
    // Still idle: opening the page has not started a check.
    EXPECT_EQ(updater->state(), Updater::State::idle());
}

TEST_F(SettingsRowsTest, RowsStopFollowingOnceLetGo) {
    // Taken before the rows object goes. The section keeps the label alive, so the reference stays
    // usable after the reset.
    Gtk::Label& status = rows->statusLabel();
    rows.reset();
    // The rows stay in the section, as they were last drawn.
    updater->check(false);
    waitFor(Updater::State::Kind::available);
    // The updater has reached an offer, yet the text is the idle one: the destroyed rows no longer
    // react to state changes.
    EXPECT_EQ(status.get_text(), "Orvo checks for updates on its own.");
}
