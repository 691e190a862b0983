#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/Defaults.h"
#include "platform/MainLoop.h"
#include "support/SigningKey.h"
#include "support/TarWriter.h"
#include "support/TestEnvironment.h"
#include "support/TestServer.h"
#include "updater/UpdateAsk.h"
#include "updater/UpdatePill.h"
#include "updater/Updater.h"

using namespace orvo;
using namespace std::chrono_literals;
using orvo::test::TarWriter;
namespace fs = std::filesystem;

namespace {

// Presses a button the way a click does: its "clicked" signal.
void click(Gtk::Button& button) {
    g_signal_emit_by_name(button.gobj(), "clicked");
}

std::string sha256(const std::string& bytes) {
    gchar* digest = g_compute_checksum_for_data(G_CHECKSUM_SHA256,
                                                reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string out = digest;
    g_free(digest);
    return out;
}

// The pill of a real updater that a loopback site offers build 11 to.
struct PillTest : ::testing::Test {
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
        Defaults::standard().remove(Updater::automaticKey);
        const std::string archive = TarWriter::release("orvo-2.0").gzip();
        server.serve("/orvo-2.0.tar.gz", 200, "application/gzip", archive);
        const std::string feed = R"({"version": "2.0", "build": 11, "url": ")" +
                                 server.url("/orvo-2.0.tar.gz") + R"(", "sha256": ")" + sha256(archive) +
                                 R"("})";
        server.serve("/orvo/linux/a/update.json", 200, "application/json", feed);
        server.serve("/orvo/linux/a/update.json.sig", 200, "application/octet-stream", key.sign(feed));
        Updater::Config config;
        config.site = "127.0.0.1";
        config.origin = server.url("");
        config.arch = "a";
        config.publicKey = key.publicKey();
        config.installation = app;
        config.currentVersion = "1.0";
        config.currentBuild = 10;
        config.quit = [this] { ++quits; };
        updater = std::make_unique<Updater>(config);
        pill = std::make_unique<UpdatePill>(*updater);
    }

    // What the pill shows: "" when hidden.
    std::string shown() const {
        if (!pill->get_visible())
            return "";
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
        ASSERT_TRUE(runMainLoopUntil([&] { return updater->state().kind == kind; }, 10s));
    }
};

}  // namespace

TEST_F(PillTest, FollowsEveryState) {
    EXPECT_EQ(shown(), "");
    updater->check(false);
    EXPECT_EQ(updater->state(), Updater::State::checking());
    EXPECT_EQ(shown(), "");
    waitFor(Updater::State::Kind::available);
    EXPECT_EQ(shown(), "update:Download Orvo 2.0");

    click(pill->updateButton());
    EXPECT_EQ(shown(), "spinner:spinning");
    EXPECT_EQ(pill->spinner().get_tooltip_text(), "Downloading the update\u2026");
    waitFor(Updater::State::Kind::ready);
    EXPECT_EQ(shown(), "restart:Orvo 2.0 is ready");

    click(pill->restartButton());
    ASSERT_TRUE(runMainLoopUntil([this] { return quits == 1; }, 10s));
}

TEST_F(PillTest, ShowsNoOfferInAutomaticModeAndNothingForFailures) {
    Defaults::standard().setBool(Updater::automaticKey, true);
    // In automatic mode the offer moves straight on to the download.
    updater->check(false);
    waitFor(Updater::State::Kind::downloading);
    EXPECT_EQ(shown(), "spinner:spinning");
    waitFor(Updater::State::Kind::ready);

    Updater::Config broken;
    broken.site = "127.0.0.1";
    broken.origin = server.url("/nowhere");
    Updater failing(broken);
    UpdatePill failingPill(failing);
    failing.check(true);
    ASSERT_TRUE(runMainLoopUntil([&] { return failing.state().kind == Updater::State::Kind::failed; }, 10s));
    EXPECT_FALSE(failingPill.get_visible());
}

TEST(UpdateAskCard, EachTapAnswersOnceAndWritesNothing) {
    Defaults::standard().remove(Updater::automaticKey);
    std::vector<bool> answers;
    UpdateAsk card([&answers](bool answer) { answers.push_back(answer); });
    click(card.automaticButton());
    click(card.askButton());
    click(card.askButton());
    EXPECT_EQ(answers, (std::vector<bool>{true, false, false}));
    EXPECT_FALSE(Updater::automatic().has_value());
}
