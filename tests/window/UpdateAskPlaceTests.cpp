#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/Defaults.h"
#include "platform/MainLoop.h"
#include "support/Frames.h"
#include "support/Limits.h"
#include "support/SigningKey.h"
#include "support/TestEnvironment.h"
#include "updater/Updater.h"
#include "window/UpdateAskPlace.h"

using namespace orvo;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Updaters for a copy that can update itself and for one that can't; no
// check ever reaches a server (the origin is a closed loopback port).
struct AskTest : ::testing::Test {
    test::SigningKey key;
    fs::path app = test::makeTempDir("install") / "orvo";
    std::unique_ptr<Updater> selfUpdating;
    std::unique_ptr<Updater> packaged;

    void SetUp() override {
        fs::create_directories(app / "bin");
        std::ofstream(app / "orvo-release") << "1.0\n";
        std::ofstream(app / "bin/orvo") << "#!/bin/sh\n";
        fs::permissions(app / "bin/orvo", fs::perms::owner_all);
        Defaults::standard().remove(Updater::automaticKey);
        Updater::Config config;
        config.site = "127.0.0.1";
        config.origin = "http://127.0.0.1:9";
        config.arch = "a";
        config.publicKey = key.publicKey();
        config.installation = app;
        selfUpdating = std::make_unique<Updater>(config);
        config.installation = test::makeTempDir("elsewhere");
        packaged = std::make_unique<Updater>(config);
    }
};

// The rule is about time: a window asks once its delay has passed. Waits the
// delay out from now, then lets a timer that fell due run.
void outlastTheDelay() {
    runMainLoopUntil([] { return false; }, UpdateAskPlace::delay + 100ms);
    ASSERT_TRUE(test::runPendingWork());
}

}  // namespace

TEST_F(AskTest, AsksOnceFromTheSecondLaunchOnlyWhereItCanUpdate) {
    ASSERT_TRUE(selfUpdating->canUpdateItself());
    ASSERT_FALSE(packaged->canUpdateItself());
    Defaults::standard().setInteger("launchCount", 2);
    UpdateAskPlace asking(false, *selfUpdating);
    UpdateAskPlace privateWindow(true, *selfUpdating);
    UpdateAskPlace packagedCopy(false, *packaged);
    const auto scheduled = std::chrono::steady_clock::now();
    for (UpdateAskPlace* place : {&asking, &privateWindow, &packagedCopy})
        place->scheduleUpdateAsk();
    EXPECT_FALSE(asking.askUpdates());
    ASSERT_TRUE(runMainLoopUntil([&] { return asking.askUpdates(); }, UpdateAskPlace::delay + test::patience))
        << "the window never asked";
    EXPECT_GE(std::chrono::steady_clock::now() - scheduled, UpdateAskPlace::delay) << "asked before its delay";
    EXPECT_FALSE(privateWindow.askUpdates());
    EXPECT_FALSE(packagedCopy.askUpdates());

    // "Ask me" stores false, hides the card and starts no check.
    asking.answerUpdates(false);
    EXPECT_EQ(Updater::automatic(), false);
    EXPECT_FALSE(asking.askUpdates());
    EXPECT_EQ(selfUpdating->state(), Updater::State::idle());

    // Once answered, no window asks again.
    UpdateAskPlace later(false, *selfUpdating);
    later.scheduleUpdateAsk();
    outlastTheDelay();
    EXPECT_FALSE(later.askUpdates());
}

TEST_F(AskTest, NeverAtTheFirstLaunchAndAYesStartsABackgroundCheck) {
    Defaults::standard().setInteger("launchCount", 1);
    UpdateAskPlace first(false, *selfUpdating);
    first.scheduleUpdateAsk();
    outlastTheDelay();
    EXPECT_FALSE(first.askUpdates());

    first.answerUpdates(true);
    EXPECT_EQ(Updater::automatic(), true);
    EXPECT_EQ(selfUpdating->state(), Updater::State::checking());
    // The check fails quietly: it was not the user's.
    ASSERT_TRUE(
        runMainLoopUntil([&] { return selfUpdating->state() == Updater::State::idle(); }, test::patience));
}
