/*
 * Exercises a tab group's header against a real store, checking both what the header shows and
 * what it changes. The fixture builds a store with two groups, and a test makes a header for the
 * first one, usually puts it on a stage, then drives it with real clicks and keys, menu actions or
 * direct calls. Results are read back from two sides, the store's group and the header's own child
 * widgets. Much of the work happens later, in timers, idle callbacks and animation, so tests run
 * the main loop until a condition holds before they check it. The header refers to the store, so
 * it has to go before the store does.
 */
#include <chrono>
#include <string>
#include <vector>

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <gtkmm.h>

#include "core/Desk.h"
#include "core/RealInput.h"
#include "core/StoreFixture.h"
#include "kit/ContextPopover.h"
#include "support/Frames.h"
#include "support/Limits.h"
#include "support/LogWatch.h"
#include "support/WidgetRender.h"
#include "window/GroupHeader.h"

using namespace orvo;
using namespace std::chrono_literals;

namespace {

// Initialised at namespace scope, so watchLog() is called before the tests start rather than from
// one of them.
const auto* const logWatch = test::watchLog();

// The first descendant of `root` of type W that carries `cssClass` (any
// when empty).
template <class W>
W* findChild(Gtk::Widget& root, const char* cssClass = "") {
    // Depth first, a child before its own descendants and those before its next sibling, so
    // "first" means first in tree order. The root itself is not considered.
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling()) {
        if (auto* match = dynamic_cast<W*>(child); match && (!*cssClass || match->has_css_class(cssClass)))
            return match;
        if (auto* deeper = findChild<W>(*child, cssClass))
            return deeper;
    }
    return nullptr;
}

// The middle of `widget` in the rendering of `root`, whose origin is the
// corner of its border box (widget coordinates start inside the padding).
graphene_point_t centreIn(Gtk::Widget& widget, Gtk::Widget& root) {
    // These bounds are in the root's widget coordinates, where its border box may start at a
    // negative origin. With that origin at x = -8 and a 10 wide widget at x = 0, the middle in the
    // rendering is 0 + 8 + 5 = 13.
    graphene_rect_t bounds;
    if (!gtk_widget_compute_bounds(widget.gobj(), root.gobj(), &bounds))
        return GRAPHENE_POINT_INIT(-1.f, -1.f);
    graphene_rect_t own;
    if (!gtk_widget_compute_bounds(root.gobj(), root.gobj(), &own))
        return GRAPHENE_POINT_INIT(-1.f, -1.f);
    return GRAPHENE_POINT_INIT(bounds.origin.x - own.origin.x + bounds.size.width / 2,
                               bounds.origin.y - own.origin.y + bounds.size.height / 2);
}

// Whether the keyboard focus of the field's window lies in the field (an
// entry passes it to the text inside).
bool holdsFocus(Gtk::Widget& field) {
    // A field outside a window has no root, which counts as not holding the focus.
    auto* root = field.get_root();
    auto* focus = root ? root->get_focus() : nullptr;
    return focus && (focus == &field || focus->is_ancestor(field));
}

// Runs the main loop until every idle callback queued so far has run, so a
// menu action (which runs from the main loop) has done its work.
void drainIdle() {
    bool done = false;
    // Idle callbacks of equal priority run in the order they were queued, so when this one runs,
    // those queued before it at the default idle priority have had their turn.
    Glib::signal_idle().connect_once([&] { done = true; });
    runMainLoopUntil([&] { return done; }, test::patience);
}

// The display's double-click time, set for one test and put back after.
class DoubleClickTime {
  public:
    explicit DoubleClickTime(int ms) : settings_(Gtk::Settings::get_default()) {
        // The old value has to be read before the new one is written, as the destructor puts back
        // whatever is held here.
        before_ = settings_->property_gtk_double_click_time().get_value();
        settings_->property_gtk_double_click_time().set_value(ms);
    }
    ~DoubleClickTime() { settings_->property_gtk_double_click_time().set_value(before_); }
    // A copy would restore the setting a second time, possibly in the middle of another test, so
    // copying is ruled out.
    DoubleClickTime(const DoubleClickTime&) = delete;
    DoubleClickTime& operator=(const DoubleClickTime&) = delete;

  private:
    Glib::RefPtr<Gtk::Settings> settings_;
    int before_ = 0;
};

// The rule is about time: a click counts as single once the double-click
// time has passed without a second press. Once the clicks already sent are
// handled, waits that time out and lets a timer that fell due run.
void outlastDoubleClickTime() {
    ASSERT_TRUE(test::runPendingWork());
    const int ms = Gtk::Settings::get_default()->property_gtk_double_click_time().get_value();
    // The condition is never true, so the wait lasts its full length: the double-click time plus
    // 100 ms, for instance 500 ms for a setting of 400. The margin lets a timer due exactly at the
    // limit fire before the caller checks that nothing happened.
    runMainLoopUntil([] { return false; }, std::chrono::milliseconds(ms) + 100ms);
    ASSERT_TRUE(test::runPendingWork());
}

// Holds the store that the tests share with their headers. Headers are locals of the tests, so
// they are gone before the store is replaced or destroyed.
class GroupHeaderTest : public test::StoreTest {
  protected:
    // Leaves two groups: the first, "Work", with tabs a and c, and the second with b alone.
    // MenuActionsGoThroughTheStore calls this again to start each case from a fresh store.
    void SetUp() override {
        store_ = makeStore();
        build(*store_, "[a] b c");
        store_->newGroup(*tab(*store_, "a"));
        store_->newGroup(*tab(*store_, "b"));
        store_->changedGroups();
        // c joins the first group by its id being set directly, without a store method for the
        // move, so changedGroups() is called again afterwards.
        tab(*store_, "c")->groupID.set(store_->groups.get()[0].id);
        store_->changedGroups();
        store_->rename(group(), "Work");
    }

    // Looks the group up afresh on each call, so a wait that calls it sees the current state. It
    // needs at least one group, and once the first is removed it returns the next one.
    const BrowserStore::TabGroup& group() const { return store_->groups.get().front(); }

    std::unique_ptr<GroupHeader> makeHeader(bool narrow = false) {
        return std::make_unique<GroupHeader>(*store_, group().id, narrow);
    }

    // A missing label and a hidden one both read "(hidden)". The visible flag is the label's own,
    // so this works on a header that is in no window.
    static std::string shownName(GroupHeader& header) {
        auto* label = findChild<Gtk::Label>(header, "group-name");
        return label && label->get_visible() ? label->get_text().raw() : "(hidden)";
    }
    static std::string shownCount(GroupHeader& header) {
        auto* label = findChild<Gtk::Label>(header, "group-count");
        return label && label->get_visible() ? label->get_text().raw() : "(hidden)";
    }

    // Chooses an item of the header's context menu as the user would: the
    // menu opens, the item's action is activated and the menu closes.
    void choose(GroupHeader& header, const std::string& action) {
        auto* menu = ContextPopover::find(header, "group");
        ASSERT_NE(menu, nullptr);
        menu->popup(5, 5);
        ASSERT_TRUE(runMainLoopUntil([&] { return menu->isOpen(); }, test::patience));
        EXPECT_TRUE(menu->popover().activate_action("group." + action));
        menu->popdown();
        // The action's work is queued rather than done at once, so without this the caller would
        // read the store too early.
        drainIdle();
    }

    std::unique_ptr<BrowserStore> store_;
};

TEST_F(GroupHeaderTest, ShowsTheGroupsNameAndItsUnpinnedTabCount) {
    auto header = makeHeader();
    EXPECT_EQ(shownName(*header), "Work");
    EXPECT_EQ(shownCount(*header), "2");

    // A pinned member stays in the group but leaves its rows.
    store_->togglePin(*tab(*store_, "c"));
    // Read with no main loop in between: the header has to follow the store's change at once.
    EXPECT_EQ(shownCount(*header), "1");
    EXPECT_EQ(header->group().id, group().id);

    // With both members pinned the count is 0, yet the group and its header remain.
    store_->togglePin(*tab(*store_, "a"));
    EXPECT_EQ(shownCount(*header), "0");

    store_->rename(group(), "Reading");
    EXPECT_EQ(shownName(*header), "Reading");

    // To assistive technologies the header is one button named after the
    // group; "tabs" whatever the number.
    EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(header->gobj())), GTK_ACCESSIBLE_ROLE_BUTTON);
    EXPECT_EQ(GroupHeader::accessibilityLabel("Work", 3), "Work group, 3 tabs");
    EXPECT_EQ(GroupHeader::accessibilityLabel("Work", 1), "Work group, 1 tabs");
}

TEST_F(GroupHeaderTest, ASingleClickWaitsForASecondBeforeCollapsing) {
    auto header = makeHeader();
    test::Stage stage(*header, 228, 34);
    // Without a known starting state, the later "not yet collapsed" check would prove nothing.
    ASSERT_FALSE(group().collapsed);
    // A double-click time no busy machine outlasts while the click is
    // handled, so "not yet" is not a race.
    DoubleClickTime longWait(4000);
    ASSERT_TRUE(test::realClicks(*header, 1, 1)) << "needs an X display with XTest";

    // Well within the double-click time nothing has happened yet.
    ASSERT_TRUE(test::runPendingWork());
    // Frames are waited for as well as pending work, so a collapse started from either would be
    // seen by the check below.
    ASSERT_TRUE(test::waitForFrames(*header)) << "the window drew no frames";
    EXPECT_FALSE(group().collapsed);

    // This wait spans what is left of the 4000 ms, so test::patience has to be longer than that.
    // It also means the next click comes too late to count as the second half of a double click.
    ASSERT_TRUE(runMainLoopUntil([&] { return group().collapsed; }, test::patience));
    EXPECT_FALSE(header->isEditing());
    // The chevron turns to the trailing side with the spring and rests there.
    ASSERT_TRUE(runMainLoopUntil([&] { return header->chevron().angle() == -90; }, test::patience));

    ASSERT_TRUE(test::realClicks(*header, 1, 1));
    ASSERT_TRUE(runMainLoopUntil([&] { return !group().collapsed; }, test::patience));
    ASSERT_TRUE(runMainLoopUntil([&] { return header->chevron().angle() == 0; }, test::patience));
}

TEST_F(GroupHeaderTest, ADoubleClickRenamesWithoutCollapsing) {
    auto header = makeHeader();
    test::Stage stage(*header, 228, 34);
    ASSERT_TRUE(test::realClicks(*header, 1, 2)) << "needs an X display with XTest";
    ASSERT_TRUE(runMainLoopUntil([&] { return header->isEditing(); }, test::patience));

    // Past the double-click time the group is still expanded.
    outlastDoubleClickTime();
    EXPECT_FALSE(group().collapsed);
    EXPECT_TRUE(header->nameField().get_visible());
    EXPECT_TRUE(holdsFocus(header->nameField()));
    EXPECT_EQ(header->nameField().get_text(), "Work");
    // While the name is edited, the field stands in for the label.
    EXPECT_EQ(shownName(*header), "(hidden)");
    // The keyboard goes to the field.
    ASSERT_TRUE(test::realKey(*header, XK_Escape, false));
    ASSERT_TRUE(runMainLoopUntil([&] { return !header->isEditing(); }, test::patience));
}

// The text put into the field, the key that ends the edit, and the name expected afterwards in
// both the store and the label.
struct RenameCase {
    const char* typed;
    unsigned int key;
    const char* expected;
};

class GroupRenameTest : public GroupHeaderTest, public testing::WithParamInterface<RenameCase> {};

TEST_P(GroupRenameTest, ReturnCommitsAndEscapeDrops) {
    const auto& c = GetParam();
    auto header = makeHeader();
    test::Stage stage(*header, 228, 34);
    header->startRenaming();
    // Checked without running the main loop, so startRenaming() has to show the field and focus it
    // before it returns.
    ASSERT_TRUE(holdsFocus(header->nameField()));
    header->nameField().set_text(c.typed);

    ASSERT_TRUE(test::realKey(header->nameField(), c.key, false)) << "needs an X display with XTest";
    // Waiting for the edit to end matters for the cases that expect "Work": the name is the same
    // before the key is handled, so an immediate check would pass too soon.
    ASSERT_TRUE(runMainLoopUntil([&] { return !header->isEditing(); }, test::patience));
    EXPECT_EQ(group().name, c.expected);
    EXPECT_EQ(shownName(*header), c.expected);
    EXPECT_FALSE(header->nameField().get_visible());
}

// Return trims the ends but keeps inner spaces, so "  Spaced  out " becomes "Spaced  out" with
// both middle spaces. Three spaces trim to nothing, and the old name "Work" stays. Escape keeps
// "Work" whatever was typed.
INSTANTIATE_TEST_SUITE_P(Keys,
                         GroupRenameTest,
                         testing::Values(RenameCase{"Reading", XK_Return, "Reading"},
                                         RenameCase{"  Spaced  out ", XK_Return, "Spaced  out"},
                                         RenameCase{"   ", XK_Return, "Work"},
                                         RenameCase{"Reading", XK_Escape, "Work"}));

TEST_F(GroupHeaderTest, LosingFocusLeavesTheFieldOpen) {
    Gtk::Entry elsewhere;
    auto header = makeHeader();
    Gtk::Box both(Gtk::Orientation::VERTICAL);
    both.append(*header);
    both.append(elsewhere);
    test::Stage stage(both, 228, 80);
    header->startRenaming();
    header->nameField().set_text("Half typed");
    elsewhere.grab_focus();
    ASSERT_TRUE(test::runPendingWork());
    EXPECT_TRUE(header->isEditing());
    EXPECT_EQ(header->nameField().get_text(), "Half typed");
    EXPECT_EQ(group().name, "Work");
    // Locals are destroyed in reverse order, so the box goes before the header and the entry. Both
    // belong to this test, and taking them out first keeps them from still being its children when
    // it goes.
    both.remove(*header);
    both.remove(elsewhere);
}

TEST_F(GroupHeaderTest, ARightClickOpensTheGroupMenu) {
    auto header = makeHeader();
    test::Stage stage(*header, 228, 34);
    ASSERT_TRUE(test::realClicks(*header, 3, 1)) << "needs an X display with XTest";
    auto* menu = ContextPopover::find(*header, "group");
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(runMainLoopUntil([&] { return menu->isOpen(); }, test::patience));

    std::vector<std::string> titles;
    auto model = menu->popover().get_menu_model();
    // The menu is flattened into one list with "|" after each section, the last included. Three
    // items and then one item in two sections give the six entries expected below, so a moved
    // section break fails as well as a changed title.
    for (int s = 0; s < model->get_n_items(); ++s) {
        auto section = model->get_item_link(s, Gio::MenuModel::Link::SECTION);
        for (int i = 0; i < section->get_n_items(); ++i) {
            const auto title =
                section->get_item_attribute(i, Gio::MenuModel::Attribute::LABEL, Glib::VARIANT_TYPE_STRING);
            titles.push_back(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(title).get());
        }
        titles.push_back("|");
    }
    EXPECT_EQ(titles,
              (std::vector<std::string>{"Rename…", "Change Colour", "Ungroup", "|", "Close Group", "|"}));
    // A right click neither collapses nor renames.
    outlastDoubleClickTime();
    EXPECT_FALSE(group().collapsed);
    EXPECT_FALSE(header->isEditing());
}

TEST_F(GroupHeaderTest, ChangeColourStepsThroughTheSixColoursAndTheDotFollows) {
    auto header = makeHeader();
    test::Stage stage(*header, 228, 34);
    auto* dot = findChild<Gtk::DrawingArea>(*header);
    ASSERT_NE(dot, nullptr);
    // Measured once, before the loop, as a change of colour is not expected to move the dot.
    const graphene_point_t at = centreIn(*dot, *header);

    const int first = group().color;
    for (int step = 1; step <= 6; ++step) {
        choose(*header, "recolor");
        // Wraps after the last colour: starting from 4, the steps give 5, 0, 1, 2, 3 and 4, so the
        // sixth is back at the first.
        const int expected = (first + step) % 6;
        ASSERT_EQ(group().color, expected) << "step " << step;
        const auto image = stage.render();
        ASSERT_TRUE(image);
        const auto pixel = image->at(static_cast<int>(at.x), static_cast<int>(at.y));
        const Color want = BrowserStore::groupColors()[static_cast<std::size_t>(expected)];
        // A difference of up to 2 out of 255 per channel allows for rounding in the rendering.
        EXPECT_NEAR(pixel.red, want.red, 2) << "step " << step;
        EXPECT_NEAR(pixel.green, want.green, 2) << "step " << step;
        EXPECT_NEAR(pixel.blue, want.blue, 2) << "step " << step;
    }
    EXPECT_EQ(group().color, first);
}

TEST_F(GroupHeaderTest, MenuActionsGoThroughTheStore) {
    struct Case {
        const char* action;
        // The groups after the action, "name:tabs" each, and the strip.
        const char* groups;
        const char* strip;
    };
    // Ungrouping frees a and c but keeps them open, with a still active. Closing the group takes
    // both away and leaves b as the active tab. The second group is untouched in both cases.
    const Case cases[] = {
        {"ungroup", "b:b", "[a] b c"},
        {"close", "b:b", "[b]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        // Each case removes the first group, so the next needs a new store. The header and stage
        // of the case before are locals of the loop body and are already gone when the old store
        // is replaced.
        SetUp();
        // Gives the second group a known name, so that a group holding tab b reads "b:b".
        store_->rename(store_->groups.get()[1], "b");
        auto header = makeHeader();
        test::Stage stage(*header, 228, 34);
        choose(*header, c.action);
        std::string groups;
        for (const auto& g : store_->groups.get()) {
            groups += g.name + ":";
            for (const auto& t : store_->tabsIn(g))
                groups += label(*t);
        }
        EXPECT_EQ(groups, c.groups);
        EXPECT_EQ(strip(*store_), c.strip);
        // After "ungroup" this checks that a and c belong to no group. After "close" only b is
        // left, so there is nothing to check.
        for (const auto& t : store_->tabs.get()) {
            if (label(*t) != "b") {
                EXPECT_FALSE(t->groupID.get()) << label(*t);
            }
        }
    }
}

TEST_F(GroupHeaderTest, RenameFromTheMenuInANarrowColumnWaitsForTheWideField) {
    auto header = makeHeader(true);
    test::Stage stage(*header, 52, 34);
    EXPECT_EQ(shownName(*header), "(hidden)");
    EXPECT_EQ(shownCount(*header), "(hidden)");
    EXPECT_FALSE(header->chevron().get_visible());

    choose(*header, "rename");
    // The rename has begun although the narrow header has no room for the field. The editing state
    // is kept apart from the field's visibility, so that widening can bring the field up.
    EXPECT_TRUE(header->isEditing());
    EXPECT_FALSE(header->nameField().get_visible());

    header->setNarrow(false);
    EXPECT_TRUE(runMainLoopUntil(
        [&] { return header->nameField().get_visible() && holdsFocus(header->nameField()); }, test::patience))
        << "the name field did not come back with the keyboard";
    EXPECT_TRUE(header->nameField().get_visible());
    EXPECT_TRUE(holdsFocus(header->nameField()));
    EXPECT_EQ(header->nameField().get_text(), "Work");
    ASSERT_TRUE(test::realKey(header->nameField(), XK_Escape, false)) << "needs an X display with XTest";
    ASSERT_TRUE(runMainLoopUntil([&] { return !header->isEditing(); }, test::patience));
    EXPECT_EQ(shownName(*header), "Work");
}

TEST_F(GroupHeaderTest, ANarrowHeaderShowsOnlyItsCentredDotAndStillCollapses) {
    auto header = makeHeader(true);
    const int width = 52;
    test::Stage stage(*header, width, 34);
    auto* dot = findChild<Gtk::DrawingArea>(*header);
    ASSERT_NE(dot, nullptr);
    // The middle of a 52 wide column is 26, so the dot's centre may lie between 25 and 27.
    EXPECT_NEAR(centreIn(*dot, *header).x, width / 2.0, 1.0);

    ASSERT_TRUE(test::realClicks(*header, 1, 1)) << "needs an X display with XTest";
    ASSERT_TRUE(runMainLoopUntil([&] { return group().collapsed; }, test::patience));
}

TEST_F(GroupHeaderTest, AGroupThatGoesEndsItsRename) {
    auto header = makeHeader();
    header->startRenaming();
    ASSERT_TRUE(header->isEditing());
    // The header is told of the group's end during this call, as no main loop runs before the
    // check. A rename left open would have no group to give its name to.
    store_->ungroup(group());
    EXPECT_FALSE(header->isEditing());
}

TEST_F(GroupHeaderTest, TextIsMutedOrWhiteInAPrivateWindow) {
    for (bool isPrivate : {false, true}) {
        SCOPED_TRACE(isPrivate);
        auto store = makeStore(isPrivate);
        build(*store, "[a]");
        // Takes a copy of the group, whose id is all the header needs.
        auto g = store->newGroup(*tab(*store, "a"));
        GroupHeader header(*store, g.id, false);
        test::Stage stage(header, 228, 34);
        auto* name = findChild<Gtk::Label>(header, "group-name");
        ASSERT_NE(name, nullptr);
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        const Gdk::RGBA colour = name->get_style_context()->get_color();
        G_GNUC_END_IGNORE_DEPRECATIONS
        const Color want = isPrivate ? Color{255, 255, 255, 0.6} : Desk::muted;
        // GTK gives colour channels from 0 to 1 while Color holds them from 0 to 255, hence the
        // division. Alpha runs from 0 to 1 in both and is compared as it is.
        EXPECT_NEAR(colour.get_red(), want.red / 255.0, 0.01);
        EXPECT_NEAR(colour.get_green(), want.green / 255.0, 0.01);
        EXPECT_NEAR(colour.get_blue(), want.blue / 255.0, 0.01);
        EXPECT_NEAR(colour.get_alpha(), want.alpha, 0.01);
    }
}

TEST_F(GroupHeaderTest, AHeaderGoesCleanlyWhileItsMenuIsOpen) {
    auto header = makeHeader();
    {
        // The inner block ends the stage first, while the menu is still open, and only then is the
        // header destroyed.
        test::Stage stage(*header, 228, 34);
        auto* menu = ContextPopover::find(*header, "group");
        menu->popup(5, 5);
        ASSERT_TRUE(runMainLoopUntil([&] { return menu->isOpen(); }, test::patience));
        // The action is queued but its header goes before it runs.
        EXPECT_TRUE(menu->popover().activate_action("group.close"));
    }
    header.reset();
    // Gives the queued close its chance to run now that the header is gone. Both groups and all
    // three tabs must still be there, which shows the action was dropped with its header.
    drainIdle();
    EXPECT_EQ(store_->groups.get().size(), 2u);
    EXPECT_EQ(strip(*store_), "[a] b c");
}

}  // namespace
