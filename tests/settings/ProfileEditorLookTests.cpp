#include <gtest/gtest.h>
#include <gtkmm.h>

#include <chrono>
#include <functional>
#include <optional>
#include <memory>
#include <vector>

#include "core/ProfileLook.h"
#include "core/ProfileStore.h"
#include "core/RealInput.h"
#include "platform/MainLoop.h"
#include "settings/ProfileEditor.h"
#include "support/Frames.h"
#include "support/Limits.h"
#include "support/WidgetRender.h"

#include <X11/keysym.h>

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
        const bool shown = runMainLoopUntil(
            [&] { return editor_->get_mapped() && editor_->swatch(0).get_width() > 0; }, test::patience);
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
    ASSERT_TRUE(runMainLoopUntil([&] { return editor_->color() == 2; }, test::patience));
    const Colors end = ProfileEditorLook::colorsOf(2, 2);
    EXPECT_EQ(editor_->look().target(), end);
    EXPECT_TRUE(editor_->look().isAnimating());

    // What each frame drawn during the move showed. A busy machine draws
    // fewer frames over the same move, so the test counts the frames rather
    // than expecting a number of them.
    struct Drawn {
        std::vector<Colors> frames;
        ProfileEditor* editor;
    } drawn{{}, editor_.get()};
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(editor_->gobj()));
    ASSERT_NE(clock, nullptr);
    const gulong painting = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](Drawn* d) {
                                                         d->frames.push_back(d->editor->look().shown());
                                                     }),
                                                     &drawn);
    ASSERT_TRUE(runMainLoopUntil([&] { return !editor_->look().isAnimating(); }, test::patience)) << "the move never ended";
    g_signal_handler_disconnect(clock, painting);
    EXPECT_EQ(editor_->look().shown(), end);

    int inBetween = 0;
    int moving = 0;  // frames drawn before the end colours showed
    for (const Colors& now : drawn.frames) {
        EXPECT_TRUE(between(start.frame, end.frame, now.frame));
        EXPECT_TRUE(between(start.color, end.color, now.color));
        if (now.frame == end.frame)
            break;
        ++moving;
        if (now.frame != start.frame)
            ++inBetween;
        else
            EXPECT_EQ(inBetween, 0) << "the colours went back to where they started";
    }
    // Every frame drawn during the move, but one at its very start, shows
    // colours in between; at least two when the window drew three or more.
    EXPECT_GE(inBetween, 1) << "the colours jumped instead of moving";
    EXPECT_GE(inBetween, std::min(2, moving - 1)) << "the colours jumped instead of moving";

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
    ASSERT_TRUE(runMainLoopUntil([&] { return editor_->color() == 3; }, test::patience));
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return editor_->look().shown().frame != ProfileEditorLook::colorsOf(7, 7).frame; },
        test::patience));
    ASSERT_TRUE(editor_->look().isAnimating());
    const Colors before = editor_->look().shown();
    g_signal_emit_by_name(editor_->swatch(5).gobj(), "clicked");
    EXPECT_EQ(editor_->look().shown(), before) << "a new pick jumped";
    EXPECT_TRUE(runMainLoopUntil([&] { return !editor_->look().isAnimating(); }, test::patience));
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

// Return saves from anywhere in the editor, as its primary button is the
// default: after a swatch or an icon was picked with the pointer, and in
// the icon search, as in the name field.
TEST(ProfileEditorKeys, ReturnSavesFromAnywhereInTheEditor) {
    struct Case {
        const char* name;
        std::function<void(ProfileEditor&)> act;
        std::function<void(const Profile&)> check;
    };
    const Case cases[] = {
        {"the name field",
         [](ProfileEditor& editor) {
             editor.nameField().set_text("Studio");
             editor.nameField().grab_focus();
         },
         [](const Profile& saved) { EXPECT_EQ(saved.name, "Studio"); }},
        {"a swatch picked",
         [](ProfileEditor& editor) { ASSERT_TRUE(realClick(editor.swatch(3), false)); },
         [](const Profile& saved) { EXPECT_EQ(saved.color, 3); }},
        {"an icon picked",
         [](ProfileEditor& editor) { ASSERT_TRUE(realClick(*editor.iconCells().at(4), false)); },
         [](const Profile& saved) { EXPECT_EQ(saved.icon, std::string(ProfileEditor::icons("").at(4))); }},
        {"the icon search",
         [](ProfileEditor& editor) {
             editor.searchField().grab_focus();
             ASSERT_TRUE(runMainLoopUntil(
                 [&] { return editor.get_focus() && editor.get_focus()->is_ancestor(editor.searchField()); },
                 test::patience));
             ASSERT_TRUE(realKey(editor.searchField(), XK_h, false));
             ASSERT_TRUE(
                 runMainLoopUntil([&] { return editor.searchField().get_text() == "h"; }, test::patience));
         },
         [](const Profile&) {}},
    };
    InputHold hold;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProfileStore::shared().profiles.set({Profile::makePersonal()});
        std::optional<std::optional<Profile>> done;
        auto editor = ProfileEditor::make(ProfileStore::shared(), std::nullopt, nullptr,
                                          [&](std::optional<Profile> saved) { done = saved; });
        editor->present();
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return editor->get_mapped() && editor->swatch(0).get_width() > 0; }, test::patience));
        ASSERT_TRUE(waitForFrames(*editor)) << "the editor drew no frames";
        c.act(*editor);
        ASSERT_FALSE(done.has_value());
        ASSERT_TRUE(realKey(*editor, XK_Return, false));
        EXPECT_TRUE(runMainLoopUntil([&] { return done.has_value(); }, test::patience))
            << "Return did nothing";
        if (done && *done) {
            c.check(**done);
            EXPECT_EQ(ProfileStore::shared().profiles.get().size(), 2u);
        } else if (done) {
            ADD_FAILURE() << "cancelled instead of saved";
        }
        editor->destroy();
    }
}

// The preview draws the window's buttons where this desktop's windows have
// them, as the browser window's top bar does, never coloured dots.
TEST(ProfileEditorPreview, DrawsTheWindowButtonsOfTheDesktopsLayout) {
    struct Case {
        const char* layout;
        std::vector<std::string> leading;
        std::vector<std::string> trailing;
    };
    const Case cases[] = {
        {"menu:minimize,maximize,close", {}, {"minimize", "maximize", "close"}},
        {"appmenu:close", {}, {"close"}},
        {"close,minimize,maximize:icon", {"close", "minimize", "maximize"}, {}},
        {"icon", {}, {}},
    };
    auto settings = Gtk::Settings::get_default();
    const Glib::ustring before = settings->property_gtk_decoration_layout().get_value();
    ProfileStore::shared().profiles.set({Profile::makePersonal()});
    auto editor = ProfileEditor::make(ProfileStore::shared(), std::nullopt, nullptr, [](auto) {});
    editor->present();
    ASSERT_TRUE(runMainLoopUntil([&] { return editor->get_mapped() && editor->preview().get_width() > 0; },
                                 test::patience));
    auto names = [](Gtk::Box& box) {
        std::vector<std::string> list;
        for (auto* child = box.get_first_child(); child; child = child->get_next_sibling()) {
            auto* image = dynamic_cast<Gtk::Image*>(child);
            list.push_back(image ? std::string(image->get_icon_name()) : "?");
        }
        return list;
    };
    auto symbols = [](const std::vector<std::string>& buttons) {
        std::vector<std::string> list;
        for (const auto& button : buttons)
            list.push_back("window-" + button + "-symbolic");
        return list;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        settings->property_gtk_decoration_layout() = c.layout;
        EXPECT_EQ(names(editor->previewLeadingControls()), symbols(c.leading));
        EXPECT_EQ(names(editor->previewTrailingControls()), symbols(c.trailing));
        ASSERT_TRUE(waitForFrames(*editor)) << "the editor drew no frames";
        // The trailing ones end at the preview's trailing edge, the leading
        // ones start at its leading edge.
        graphene_rect_t r;
        if (!c.trailing.empty()) {
            ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(editor->previewTrailingControls().gobj()),
                                                  GTK_WIDGET(editor->preview().gobj()), &r));
            EXPECT_GT(r.origin.x + r.size.width, editor->preview().get_width() - 20);
        }
        if (!c.leading.empty()) {
            ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(editor->previewLeadingControls().gobj()),
                                                  GTK_WIDGET(editor->preview().gobj()), &r));
            EXPECT_LT(r.origin.x, 20);
        }
    }
    settings->property_gtk_decoration_layout() = before;
    editor->destroy();
}

}  // namespace
}  // namespace orvo::test
