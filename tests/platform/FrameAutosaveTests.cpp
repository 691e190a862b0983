/*
 * Checks how a window's size passes between a Gtk::Window and the Defaults database through
 * FrameAutosave. Constructing the autosave applies a stored frame to the window; later size
 * changes are written back after a pause, or at once by flush. The tests share one key, and the
 * fixture opens the database anew for each test.
 */
#include <chrono>

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "platform/Defaults.h"
#include "platform/FrameAutosave.h"
#include "platform/MainLoop.h"
#include "platform/Records.h"
#include "support/Limits.h"
#include "support/TestEnvironment.h"

using namespace orvo;
using namespace std::chrono_literals;

namespace {

constexpr std::string_view key = "OrvoWindow";

class FrameAutosaveTest : public testing::Test {
  protected:
    FrameAutosaveTest() : defaults_(test::makeTempDir("frame") / "defaults.sqlite3") {}

    void store(const std::string& json) { defaults_.setData(key, Bytes(json.begin(), json.end())); }

    // Belongs to the fixture, so it outlives the autosave objects, which are locals of the test
    // bodies.
    Defaults defaults_;
};

TEST_F(FrameAutosaveTest, AStoredSizeBecomesTheWindowsSize) {
    store(R"({"width":1000,"height":700,"maximized":false})");
    Gtk::Window window;
    window.set_default_size(1280, 820);
    FrameAutosave autosave(window, defaults_, std::string(key));
    int width = 0, height = 0;
    window.get_default_size(width, height);
    EXPECT_EQ(width, 1000);
    EXPECT_EQ(height, 700);
}

TEST_F(FrameAutosaveTest, UnusableStoredFramesAreIgnored) {
    // Each frame is refused whole: a good height of 700 is not kept beside a bad width, and a
    // frame without maximized is unusable too.
    const char* cases[] = {
        R"({"width":-5,"height":700,"maximized":false})",
        R"({"width":0,"height":700,"maximized":false})",
        R"({"width":1000,"height":700})",
        R"({"width":"wide","height":700,"maximized":false})",
        R"({"width":99999999,"height":700,"maximized":false})",
        R"([1000,700])",
        "not json",
    };
    for (const char* json : cases) {
        store(json);
        EXPECT_FALSE(FrameAutosave::stored(defaults_, key).has_value()) << json;
        Gtk::Window window;
        window.set_default_size(1280, 820);
        FrameAutosave autosave(window, defaults_, std::string(key));
        int width = 0, height = 0;
        window.get_default_size(width, height);
        EXPECT_EQ(width, 1280) << json;
        EXPECT_EQ(height, 820) << json;
    }
}

TEST_F(FrameAutosaveTest, AResizedWindowIsStoredOnceItRests) {
    Gtk::Window window;
    window.set_default_size(1280, 820);
    FrameAutosave autosave(window, defaults_, std::string(key));
    window.present();
    window.set_default_size(1100, 750);
    window.set_default_size(1120, 760);
    // The test has not run the main loop since the two resizes, so a write that waits for a pause
    // can't have happened yet.
    EXPECT_FALSE(defaults_.contains(key)) << "written before the pause";
    ASSERT_TRUE(runMainLoopUntil([&] { return defaults_.contains(key); }, test::patience));
    auto frame = FrameAutosave::stored(defaults_, key);
    ASSERT_TRUE(frame);
    EXPECT_EQ(*frame, (FrameAutosave::Frame{1120, 760, false}));
    window.set_visible(false);
}

TEST_F(FrameAutosaveTest, FlushWritesAWaitingChangeAtOnce) {
    Gtk::Window window;
    window.set_default_size(1280, 820);
    FrameAutosave autosave(window, defaults_, std::string(key));
    window.set_default_size(1000, 600);
    // No main loop runs in this test, so the write can't come from the pause running out; flush
    // must make it before returning.
    autosave.flush();
    auto frame = FrameAutosave::stored(defaults_, key);
    ASSERT_TRUE(frame);
    EXPECT_EQ(*frame, (FrameAutosave::Frame{1000, 600, false}));
}

}  // namespace
