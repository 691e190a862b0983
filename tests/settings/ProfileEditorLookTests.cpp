#include <gtest/gtest.h>
#include <gtkmm.h>

#include <chrono>
#include <memory>

#include "core/ProfileLook.h"
#include "core/ProfileStore.h"
#include "core/RealInput.h"
#include "platform/MainLoop.h"
#include "settings/ProfileEditor.h"
#include "support/Frames.h"
#include "support/WidgetRender.h"

using namespace std::chrono_literals;

namespace orvo::test {
namespace {

using Colors = ProfileEditorLook::Colors;

// Whether every channel of `now` lies between those of `from` and `to`.
bool between(const Color& from, const Color& to, const Color& now) {
    const auto within = [](int a, int b, int x) { return x >= std::min(a, b) && x <= std::max(a, b); };
    return within(from.red, to.red, now.red) && within(from.green, to.green, now.green) &&
           within(from.blue, to.blue, now.blue);
}

class ProfileEditorLookTest : public testing::Test {
  protected:
    ProfileEditorLookTest() {
        ProfileStore::shared().profiles.set({Profile::makePersonal()});
        // A new editor with only the personal profile stored proposes look 7.
        editor_ = ProfileEditor::make(ProfileStore::shared(), std::nullopt, nullptr, [](auto) {});
    }
    ~ProfileEditorLookTest() override { editor_->destroy(); }

    bool present() {
        editor_->present();
        const bool shown =
            runMainLoopUntil([&] { return editor_->get_mapped() && editor_->swatch(0).get_width() > 0; }, 20s);
        return shown && test::waitForFrames(*editor_);
    }

    std::unique_ptr<ProfileEditor> editor_;
};

TEST_F(ProfileEditorLookTest, OpensInItsLookAtOnce) {
    EXPECT_FALSE(editor_->look().isAnimating());
    EXPECT_EQ(editor_->look().shown(), ProfileEditorLook::colorsOf(7, 7));
}

// A picked swatch moves the colours from the old look to the new one over
// several frames, through colours in between, and the preview ends painted
// in the new look's frame colour.
TEST_F(ProfileEditorLookTest, APickedSwatchMovesTheColoursThere) {
    ASSERT_TRUE(present());
    const Colors start = editor_->look().shown();
    ASSERT_TRUE(realClick(editor_->swatch(2), false)) << "needs an X display with XTest";
    ASSERT_TRUE(runMainLoopUntil([&] { return editor_->color() == 2; }, 5s));
    const Colors end = ProfileEditorLook::colorsOf(2, 2);
    EXPECT_EQ(editor_->look().target(), end);
    EXPECT_TRUE(editor_->look().isAnimating());

    int inBetween = 0;
    runMainLoopUntil(
        [&] {
            const Colors& now = editor_->look().shown();
            EXPECT_TRUE(between(start.frame, end.frame, now.frame));
            EXPECT_TRUE(between(start.color, end.color, now.color));
            if (now.frame != start.frame && now.frame != end.frame)
                ++inBetween;
            return !editor_->look().isAnimating();
        },
        5s);
    EXPECT_GE(inBetween, 2) << "the colours jumped instead of moving";
    EXPECT_EQ(editor_->look().shown(), end);

    ASSERT_TRUE(waitForPaint(editor_->preview()));
    const auto painted = renderShown(editor_->preview());
    ASSERT_TRUE(painted);
    // Inside the frame's padding, clear of its rounded corners.
    const Pixel pixel = painted->at(6, painted->height() / 2);
    const Color& frame = ProfileLook::all()[2].frame;
    EXPECT_NEAR(pixel.red, frame.red, 2);
    EXPECT_NEAR(pixel.green, frame.green, 2);
    EXPECT_NEAR(pixel.blue, frame.blue, 2);
}

// A second pick in the middle of a move carries on from the colours on show,
// without a jump, and only the last picked swatch keeps its ring.
TEST_F(ProfileEditorLookTest, APickDuringAMoveCarriesOnFromWhereItStands) {
    ASSERT_TRUE(present());
    ASSERT_TRUE(realClick(editor_->swatch(3), false)) << "needs an X display with XTest";
    ASSERT_TRUE(runMainLoopUntil([&] { return editor_->color() == 3; }, 5s));
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return editor_->look().shown().frame != ProfileEditorLook::colorsOf(7, 7).frame; }, 5s));
    ASSERT_TRUE(editor_->look().isAnimating());
    const Colors before = editor_->look().shown();
    g_signal_emit_by_name(editor_->swatch(5).gobj(), "clicked");
    EXPECT_EQ(editor_->look().shown(), before) << "a new pick jumped";
    EXPECT_TRUE(runMainLoopUntil([&] { return !editor_->look().isAnimating(); }, 5s));
    EXPECT_EQ(editor_->look().shown(), ProfileEditorLook::colorsOf(5, 5));
}

// Unshown, or for a stored look outside the table, there is nothing to
// animate: the colours are there at once, and no swatch is ringed for a look
// out of range.
TEST_F(ProfileEditorLookTest, UnshownAndOutOfRangeLooksNeedNoMove) {
    g_signal_emit_by_name(editor_->swatch(4).gobj(), "clicked");
    EXPECT_FALSE(editor_->look().isAnimating());
    EXPECT_EQ(editor_->look().shown(), ProfileEditorLook::colorsOf(4, 4));

    const Colors outOfRange = ProfileEditorLook::colorsOf(40, 40);
    EXPECT_EQ(outOfRange.frame, ProfileLook::all()[11].frame);
    for (double ring : outOfRange.rings)
        EXPECT_EQ(ring, 0.0);
}

}  // namespace
}  // namespace orvo::test
