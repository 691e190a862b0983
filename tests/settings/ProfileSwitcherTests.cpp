/*
 * Checks the row of profile chips, its editor and its delete dialog, first through static
 * functions and then in a real window driven by real clicks. The window tests share a fixture
 * whose start() fills the shared ProfileStore, builds a BrowserView on a matching store and waits
 * until it has drawn. The view's switch callback only appends to switched_, so a test reads there
 * which switch was asked for, and in ProfileStore what was saved. start() must run before
 * switcher() or click(), because view_ is null until then.
 */
#include <fstream>

#include "core/ProfileLook.h"
#include "core/ProfileStore.h"
#include "core/RealInput.h"
#include "notch/NotchFixture.h"
#include "settings/ProfileEditor.h"
#include "settings/ProfileSwitcher.h"
#include "settings/ProfileSymbols.h"
#include "support/Frames.h"
#include "support/Limits.h"
#include "window/BrowserView.h"

namespace orvo::test {
namespace {

Profile named(const std::string& name, int color = 0) {
    return Profile{Uuid::random(), name, "star.fill", color};
}

// Reads the top level only. An item without a string label gives an empty entry, so positions
// still match the menu; the label handed out is a copy, freed here.
std::vector<std::string> labels(const Glib::RefPtr<Gio::Menu>& menu) {
    std::vector<std::string> out;
    for (int i = 0; i < menu->get_n_items(); ++i) {
        char* label = nullptr;
        g_menu_model_get_item_attribute(G_MENU_MODEL(menu->gobj()), i, "label", "s", &label);
        out.emplace_back(label ? label : "");
        g_free(label);
    }
    return out;
}

TEST(ProfileSwitcherTextTest, TooltipsNameTheAltKeysOfTheFirstNine) {
    std::vector<Profile> list;
    for (int i = 1; i <= 11; ++i)
        list.push_back(named("P" + std::to_string(i)));
    // The new name holds no digit, so the 2 in "Alt+2" has to come from the place in the list:
    // index 1 gives key 2, index 8 key 9, and index 9 no key.
    list[1].name = "Work";
    EXPECT_EQ(ProfileSwitcher::tooltip(list, list[0]), "P1 (Alt+1)");
    EXPECT_EQ(ProfileSwitcher::tooltip(list, list[1]), "Work (Alt+2)");
    EXPECT_EQ(ProfileSwitcher::tooltip(list, list[8]), "P9 (Alt+9)");
    EXPECT_EQ(ProfileSwitcher::tooltip(list, list[9]), "P10");
    EXPECT_EQ(ProfileSwitcher::tooltip(list, list[10]), "P11");
}

// GTK takes a single underscore in a menu label for a mnemonic mark, so it is doubled to be shown:
// one becomes two, two become four.
TEST(ProfileSwitcherTextTest, MenuLabelsShowUnderscoresAndThePersonalProfileHasNoDelete) {
    EXPECT_EQ(ProfileSwitcher::literalLabel("My_work__x"), "My__work____x");
    EXPECT_EQ(labels(ProfileSwitcher::menuFor(Profile::makePersonal())),
              (std::vector<std::string>{"Edit Personal…"}));
}

TEST(ProfileEditorRulesTest, SearchExamples) {
    // The catalogue as the product documents it, kept beside the tests.
    std::ifstream fixture(ORVO_TEST_DIR "/settings/profile_icons.txt");
    std::string line;
    std::size_t index = 0;
    while (std::getline(fixture, line)) {
        const auto tab = line.find('\t');
        ASSERT_LT(index, ProfileLook::icons().size());
        EXPECT_EQ(ProfileLook::icons()[index].symbol, line.substr(0, tab));
        EXPECT_EQ(ProfileLook::icons()[index].keywords, line.substr(tab + 1)) << line;
        ++index;
    }
    // Catches a fixture that could not be opened or is too short; the loop alone would pass with
    // no line read.
    EXPECT_EQ(index, 102u);

    using List = std::vector<std::string_view>;
    // Expected lists are compared in order. "Music" finds two icons and adding "listen" leaves
    // one, so a further term narrows the result; case and extra spaces make no difference.
    const std::pair<const char*, List> cases[] = {
        {"work", {"briefcase.fill"}},
        {"sea", {"anchor", "sailboat.fill", "fish.fill"}},
        {"music listen", {"headphones"}},
        {"Music", {"music.note", "headphones"}},
        {"  music   listen ", {"headphones"}},
    };
    for (const auto& [search, expected] : cases)
        EXPECT_EQ(ProfileEditor::icons(search), expected) << search;
    const auto ai = ProfileEditor::icons("ai");
    EXPECT_EQ(ai.size(), 10u);
    EXPECT_NE(std::find(ai.begin(), ai.end(), "airplane"), ai.end());
    EXPECT_NE(std::find(ai.begin(), ai.end(), "paintpalette.fill"), ai.end());
    EXPECT_EQ(ProfileEditor::icons("fill").size(), 79u);
    EXPECT_EQ(ProfileEditor::icons("   ").size(), 102u);
    EXPECT_EQ(ProfileEditor::icons("\t").size(), 0u) << "a tab is a term, not a separator";
}

TEST(ProfileSymbolsTest, AnUnknownStoredSymbolShowsThePersonIcon) {
    // The fallback checks below only compare with this icon, so it is first shown to have a name
    // and to exist in the theme.
    const std::string person = ProfileSymbols::iconName("person.fill");
    EXPECT_FALSE(person.empty());
    EXPECT_TRUE(Gtk::IconTheme::get_for_display(Gdk::Display::get_default())->has_icon(person));
    EXPECT_EQ(ProfileSymbols::iconName("no.such.symbol"), person);
    EXPECT_EQ(ProfileSymbols::iconName(""), person);
    EXPECT_EQ(ProfileSymbols::iconName("house.fill"), "go-home-symbolic");
}

TEST(ProfileEditorRulesTest, NamesAndProposedLooks) {
    EXPECT_EQ(ProfileEditor::shownName("  Work \t"), "Work");
    EXPECT_EQ(ProfileEditor::shownName(" \t "), "New profile");
    EXPECT_EQ(ProfileEditor::shownName(""), "New profile");
    // The colour moves 7 places round a ring of 12 for each profile counted: 5 gives 35 mod 12 =
    // 11. As 7 and 12 share no factor, twelve different colours come up before count 12 returns to
    // 0.
    const int walk[] = {0, 7, 2, 9, 4, 11, 6, 1, 8, 3, 10, 5, 0, 7};
    for (std::size_t count = 0; count < std::size(walk); ++count)
        EXPECT_EQ(ProfileEditor::proposedColor(count), walk[count]) << count;
}

// A real window of one profile among several, with the switch calls recorded.
class ProfileSwitcherTest : public testing::Test {
  protected:
    // Destroys the window while store_, which its view was built on, still exists. window_ is null
    // when a test has already reset it.
    ~ProfileSwitcherTest() override {
        if (window_)
            window_->destroy();
    }

    // Personal goes in at index 0 and the extras follow, so shown = 1 means the first extra; it
    // must lie inside that list. A failed ASSERT here leaves only this function, and the test body
    // carries on.
    void start(std::vector<Profile> extra, std::size_t shown, bool isPrivate = false) {
        std::vector<Profile> list{Profile::makePersonal()};
        list.insert(list.end(), extra.begin(), extra.end());
        ProfileStore::shared().profiles.set(list);
        store_ = std::make_unique<BrowserStore>(isPrivate, list[shown]);
        window_ = std::make_unique<Gtk::Window>();
        view_ = Gtk::make_managed<BrowserView>(*store_, [] {}, [this](const Profile& p) { switched_.push_back(p); });
        window_->set_default_size(1200, 800);
        window_->set_child(*view_);
        window_->present();
        ASSERT_TRUE(runMainLoopUntil([&] { return view_->get_mapped() && view_->get_width() > 0; }, test::patience));
        ASSERT_TRUE(waitForFrames(*view_)) << "the window drew no frames";
    }

    ProfileSwitcher& switcher() { return *view_->profileSwitcher(); }

    // Waits for size and a drawn frame first, as a real click needs the widget's place on screen.
    // The last wait is on the main view, because the click may have closed the editor that held
    // the widget.
    void click(Gtk::Widget& widget) {
        ASSERT_TRUE(
            runMainLoopUntil([&] { return widget.get_mapped() && widget.get_width() > 0; }, test::patience));
        ASSERT_TRUE(waitForFrames(widget)) << "the widget's window drew no frames";
        ASSERT_TRUE(realClick(widget, false)) << "no test input extension on this display";
        // The click is handled by the time the window has drawn after it.
        ASSERT_TRUE(waitForFrames(*view_)) << "the window drew no frames after the click";
    }

    std::unique_ptr<BrowserStore> store_;
    std::unique_ptr<Gtk::Window> window_;
    // Owned by the window, so invalid once that is destroyed and until the next start().
    BrowserView* view_ = nullptr;
    std::vector<Profile> switched_;
};

TEST_F(ProfileSwitcherTest, ChipsSwitchOnlyToAnotherProfile) {
    const Profile work = named("Work", 7);
    start({work}, 0);
    ASSERT_EQ(switcher().chips().size(), 2u);
    EXPECT_TRUE(switcher().chips()[0]->has_css_class("selected"));
    EXPECT_FALSE(switcher().chips()[1]->has_css_class("selected"));
    EXPECT_TRUE(switcher().chips()[1]->has_css_class("look-7"));
    EXPECT_EQ(switcher().chips()[1]->get_tooltip_text(), "Work (Alt+2)");

    click(*switcher().chips()[0]);
    EXPECT_TRUE(switched_.empty());
    click(*switcher().chips()[1]);
    ASSERT_EQ(switched_.size(), 1u);
    EXPECT_EQ(switched_[0], work);
}

TEST_F(ProfileSwitcherTest, PrivateWindowHasNoSwitcher) {
    start({}, 0, true);
    EXPECT_EQ(view_->profileSwitcher(), nullptr);
}

TEST_F(ProfileSwitcherTest, ManyProfilesWrapAndKeepEveryChipInside) {
    std::vector<Profile> extra;
    for (int i = 0; i < 7; ++i)
        extra.push_back(named("P" + std::to_string(i), i));
    start(extra, 0);
    ASSERT_EQ(switcher().chips().size(), 8u);
    // Chip edges are translated into the switcher's own coordinates: a chip 20 wide at x 190 would
    // end at 210 and fail in a switcher 200 wide.
    const int width = switcher().get_width();
    for (auto* chip : switcher().chips()) {
        ASSERT_TRUE(chip->get_mapped());
        double x = 0, y = 0;
        chip->translate_coordinates(switcher(), 0, 0, x, y);
        EXPECT_GE(x, 0);
        EXPECT_LE(x + chip->get_width(), width);
    }
    double plusX = 0, plusY = 0;
    switcher().plusChip().translate_coordinates(switcher(), 0, 0, plusX, plusY);
    EXPECT_LE(plusX + switcher().plusChip().get_width(), width);
}

TEST_F(ProfileSwitcherTest, CreatingAddsTheProfileAndSwitchesToIt) {
    start({}, 0);
    click(switcher().plusChip());
    ASSERT_TRUE(runMainLoopUntil([&] { return switcher().editor() && switcher().editor()->get_mapped(); },
                                 test::patience));
    auto* editor = dynamic_cast<ProfileEditor*>(switcher().editor());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->title().get_text(), "New profile");
    EXPECT_EQ(editor->color(), 7);
    EXPECT_EQ(editor->icon(), "briefcase.fill");
    EXPECT_EQ(editor->primaryButton().get_label(), "Create Profile");
    // Outer spaces are dropped for the button and the stored name, while the underscore stays
    // single there; the menu labels further down double it.
    editor->nameField().set_text("  Studio_1 ");
    EXPECT_EQ(editor->primaryButton().get_label(), "Create Studio_1");
    click(editor->primaryButton());

    // The list is read right after the switch is reported, so the new profile has to be stored by
    // then.
    ASSERT_TRUE(runMainLoopUntil([&] { return !switched_.empty(); }, test::patience));
    const auto& list = ProfileStore::shared().profiles.get();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].name, "Studio_1");
    EXPECT_EQ(list[1].color, 7);
    EXPECT_EQ(switched_.size(), 1u);
    EXPECT_EQ(switched_[0], list[1]);
    EXPECT_EQ(labels(ProfileSwitcher::menuFor(list[1])),
              (std::vector<std::string>{"Edit Studio__1…", "Delete Studio__1…"}));
}

TEST_F(ProfileSwitcherTest, CancellingAnEditChangesNothing) {
    const Profile work = named("Work", 2);
    start({work}, 1);
    switcher().edit(work);
    ASSERT_TRUE(runMainLoopUntil([&] { return switcher().editor() && switcher().editor()->get_mapped(); },
                                 test::patience));
    auto* editor = dynamic_cast<ProfileEditor*>(switcher().editor());
    EXPECT_EQ(editor->primaryButton().get_label(), "Save");
    editor->nameField().set_text("Changed");
    click(editor->cancelButton());
    EXPECT_TRUE(runMainLoopUntil([&] { return !switcher().editor(); }, test::patience));
    EXPECT_EQ(ProfileStore::shared().profiles.get()[1], work);
    EXPECT_TRUE(switched_.empty());
}

TEST_F(ProfileSwitcherTest, DeletingTheWindowsProfileMovesItToPersonalFirst) {
    const Profile work = named("Work", 2);
    // Both answers run in one test, with a new window for each. Cancel comes first because
    // switched_ is not cleared between the rounds: a switch left by the deletion would fail the
    // check that none was made.
    for (const char* answer : {"cancel", "delete"}) {
        start({work}, 1);
        switcher().confirmDelete(work);
        AdwMessageDialog* dialog = switcher().deleteDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_STREQ(adw_message_dialog_get_heading(dialog), "Delete “Work”?");
        EXPECT_STREQ(adw_message_dialog_get_body(dialog),
                     "Its tabs, history, bookmarks, sign-ins and website data are removed from this computer.");
        adw_message_dialog_response(dialog, answer);
        // Cancelling gives no event to wait for, so the work already queued is run before checking
        // that nothing changed.
        if (std::string(answer) == "cancel")
            ASSERT_TRUE(runPendingWork());
        else
            ASSERT_TRUE(runMainLoopUntil([&] { return !switched_.empty(); }, test::patience))
                << "no switch after the deletion";
        if (std::string(answer) == "cancel") {
            EXPECT_TRUE(switched_.empty());
            EXPECT_EQ(ProfileStore::shared().profiles.get().size(), 2u);
        } else {
            ASSERT_EQ(switched_.size(), 1u);
            EXPECT_TRUE(switched_[0].isPersonal());
            EXPECT_EQ(ProfileStore::shared().profiles.get().size(), 1u);
        }
        window_->destroy();
        window_.reset();
        store_.reset();
    }
}

}  // namespace
}  // namespace orvo::test
