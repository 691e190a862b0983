/*
 * Checks a tab's context menu from three sides: the items computed from the store, the menu model
 * and action states the popover carries, and what a chosen command does to the store. The tests
 * build a store from a layout line, add groups, and then either ask for the items directly, open
 * the menu on a staged widget, or call perform without a menu. Results are turned back into short
 * text lines, so a whole menu or store state is compared as one string. Menu choices take effect
 * after activation, so tests that choose from an open menu run pending idle work before they read
 * the store.
 */
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "core/RealInput.h"
#include "core/StoreFixture.h"
#include "kit/ContextPopover.h"
#include "support/Frames.h"
#include "support/Limits.h"
#include "support/LogWatch.h"
#include "support/WidgetRender.h"
#include "window/BrowserTabRow.h"
#include "window/TabContextMenu.h"

using namespace orvo;
using namespace std::chrono_literals;
using Command = TabContextMenu::Command;
using Item = TabContextMenu::Item;

namespace {

// Initialised with the program's other globals, so watchLog runs before the first test body does.
const auto* const logWatch = test::watchLog();

// Queues an idle callback of its own and runs the loop until that has fired. Idle callbacks queued
// earlier at the same or a higher priority run first, so work the menu put off to idle is done on
// return.
void drainIdle() {
    bool done = false;
    Glib::signal_idle().connect_once([&] { done = true; });
    runMainLoopUntil([&] { return done; }, test::patience);
}

// The menu written as a line: items in order, "-" for a separator, "(off)"
// after a disabled item and a submenu's entries in braces.
std::string describe(const std::vector<Item>& items) {
    std::string out;
    for (const auto& item : items) {
        if (!out.empty())
            out += " / ";
        // A submenu keeps its braces even with no entries, so "Move to Group{}" (present but
        // empty) differs from a menu without that item. Only actions carry the "(off)" mark; a
        // disabled submenu would read like an enabled one.
        switch (item.kind) {
            case Item::Kind::separator:
                out += "-";
                break;
            case Item::Kind::submenu: {
                out += item.title + "{";
                std::string entries;
                for (const auto& entry : item.entries)
                    entries += (entries.empty() ? "" : ",") + entry.title;
                out += entries + "}";
                break;
            }
            case Item::Kind::action:
                out += item.title + (item.enabled ? "" : "(off)");
                break;
        }
    }
    return out;
}

// Gives an empty string when the attribute is missing or is not a string, since the lookup asks
// for the string type and yields null otherwise.
std::string text(const Glib::RefPtr<Gio::MenuModel>& model, int index, Gio::MenuModel::Attribute attribute) {
    const auto value = model->get_item_attribute(index, attribute, Glib::VARIANT_TYPE_STRING);
    return value ? Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(value).get().raw() : "";
}

// The menu model as the same kind of line, read back from what the popover
// shows, so the model and the item list can be compared.
std::string describe(const Glib::RefPtr<Gio::MenuModel>& model,
                     const Glib::RefPtr<Gio::ActionGroup>& actions) {
    std::string out;
    // The top level holds sections, and the borders between them stand for the separators. From
    // the second section on, " / -" is added here and the next item adds its own " / ", so
    // sections A and B read "A / - / B", as in the other describe.
    for (int s = 0; s < model->get_n_items(); ++s) {
        if (s > 0)
            out += " / -";
        auto section = model->get_item_link(s, Gio::MenuModel::Link::SECTION);
        for (int i = 0; i < section->get_n_items(); ++i) {
            out += (out.empty() ? "" : " / ") + text(section, i, Gio::MenuModel::Attribute::LABEL);
            // A submenu is written by its entries' labels and skips the enabled check below, which
            // needs an action name that is read from ordinary items.
            if (auto submenu = section->get_item_link(i, Gio::MenuModel::Link::SUBMENU)) {
                std::string entries;
                for (int e = 0; e < submenu->get_n_items(); ++e) {
                    entries +=
                        (entries.empty() ? "" : ",") + text(submenu, e, Gio::MenuModel::Attribute::LABEL);
                }
                out += "{" + entries + "}";
                continue;
            }
            const std::string action = text(section, i, Gio::MenuModel::Attribute::ACTION);
            // The model names actions with the group's prefix while the action group knows them
            // without it: "tab.close" is looked up as "close".
            const std::string name = action.substr(std::string("tab.").size());
            if (!actions->get_action_enabled(name))
                out += "(off)";
        }
    }
    return out;
}

class TabMenuTest : public test::StoreTest {
  protected:
    void SetUp() override { store_ = makeStore(); }

    // Puts the named tabs into a new group and names it.
    void group(const std::string& name, const std::vector<std::string>& members) {
        // The first member creates the group, so members must not be empty. The others join by
        // taking its id.
        auto g = store_->newGroup(*tab(*store_, members.front()));
        for (std::size_t i = 1; i < members.size(); ++i)
            tab(*store_, members[i])->groupID.set(g.id);
        // Writing groupID goes straight to the tab, so the store is told of the new members once,
        // after the loop.
        store_->changedGroups();
        store_->rename(g, name);
    }

    // Makes the groups written as "Work:a,c;Read:b", in that order.
    void makeGroups(std::string spec) {
        // Takes one group off the front per round. "Work:a,c;Read:b" is cut at 8 into "Work:a,c"
        // and "Read:b"; the last group finds no ";" and empties spec, which ends the loop. An
        // empty spec makes no group.
        while (!spec.empty()) {
            const auto end = spec.find(';');
            const std::string one = spec.substr(0, end);
            spec = end == std::string::npos ? "" : spec.substr(end + 1);
            const auto colon = one.find(':');
            std::vector<std::string> members;
            std::string rest = one.substr(colon + 1);
            for (std::size_t comma; (comma = rest.find(',')) != std::string::npos;
                 rest = rest.substr(comma + 1))
                members.push_back(rest.substr(0, comma));
            // What is left after the last comma is the final member: "a,c" pushes "a" in the loop
            // and "c" here, and a list without commas is pushed whole.
            members.push_back(rest);
            group(one.substr(0, colon), members);
        }
    }

    // "Work:a,c Read:b": every group with every tab that points to it.
    std::string groups() const {
        // Members come in tab order, not in the order they joined. A group left without tabs would
        // still show as "Work:", so an expected "" proves that the group itself is gone.
        std::string out;
        for (const auto& g : store_->groups.get()) {
            std::string members;
            for (const auto& t : store_->tabs.get())
                if (t->groupID.get() == g.id)
                    members += (members.empty() ? "" : ",") + label(*t);
            out += (out.empty() ? "" : " ") + g.name + ":" + members;
        }
        return out;
    }

    // Made anew in SetUp for each test, so no test sees another's tabs or groups.
    std::unique_ptr<BrowserStore> store_;
};

struct ItemsCase {
    // Becomes the end of the test's name, so it must be unique in the list and made of letters and
    // digits.
    const char* name;
    // In a layout, brackets mark the selected tab, "^" a pinned one and "+" the new-tab page.
    const char* layout;
    // Groups as "Name:member,member;Name:member".
    const char* groups;
    // The two tabs shown side by side, as "a|b", or empty for no pair.
    const char* split;
    // The tab whose menu is asked for, named without its pin mark: "p" for "^p".
    const char* tab;
    const char* expected;
};

class TabMenuItemsTest : public TabMenuTest, public testing::WithParamInterface<ItemsCase> {};

TEST_P(TabMenuItemsTest, ShowsAndEnablesItemsForTheTab) {
    const auto& c = GetParam();
    build(*store_, c.layout);
    makeGroups(c.groups);
    // The pair is set directly by ids, without the menu command, so these cases do not depend on
    // openSideBySide working. "a|b" is cut at 1 into "a" and "b".
    if (*c.split) {
        const std::string pair = c.split;
        const auto bar = pair.find('|');
        store_->split.set(
            {tab(*store_, pair.substr(0, bar))->id(), tab(*store_, pair.substr(bar + 1))->id()});
    }
    const auto clicked = tab(*store_, c.tab);
    EXPECT_EQ(describe(TabContextMenu::items(*store_, *clicked)), c.expected);
}

// The full menu of an ungrouped tab in a store without groups, with nothing disabled. The tab of a
// pair that is not selected gets the same one.
const char* const lone =
    "Open Side by Side / - / Add to New Group / - / Pin Tab / Park on the Shelf / "
    "Duplicate Tab / - / Close Tab";

// The group items follow the store's state. With no groups there is no "Move to Group"; with
// groups it lists those the tab is not in, so c in Read is offered Work and Play, and a tab in the
// only group gets an empty submenu. "Remove from Group" appears for grouped tabs. Side by side is
// off for the selected tab and for the new-tab page.
INSTANTIATE_TEST_SUITE_P(
    Tabs,
    TabMenuItemsTest,
    testing::Values(
        ItemsCase{"SelectedLoneTab", "[a]", "", "", "a",
                  "Open Side by Side(off) / - / Add to New Group / - / Pin Tab / Park on the Shelf / "
                  "Duplicate Tab / - / Close Tab"},
        ItemsCase{"OtherLoneTab", "[a] b", "", "", "b", lone},
        ItemsCase{"NewTabPage", "[a] +", "", "", "+",
                  "Open Side by Side(off) / - / Add to New Group / - / Pin Tab / Park on the Shelf(off) / "
                  "Duplicate Tab(off) / - / Close Tab"},
        ItemsCase{"PinnedTab", "^p [a]", "", "", "p",
                  "Open Side by Side / - / Add to New Group / - / Unpin Tab / Park on the Shelf / "
                  "Duplicate Tab / - / Close Tab"},
        ItemsCase{"TabOutsideTheOnlyGroup", "[a] b", "Work:a", "", "b",
                  "Open Side by Side / - / Add to New Group / Move to Group{Work} / - / Pin Tab / "
                  "Park on the Shelf / Duplicate Tab / - / Close Tab"},
        ItemsCase{"TabInTheOnlyGroup", "[a] b", "Work:b", "", "b",
                  "Open Side by Side / - / Add to New Group / Move to Group{} / Remove from Group / - / "
                  "Pin Tab / Park on the Shelf / Duplicate Tab / - / Close Tab"},
        ItemsCase{"GroupedTabAmongThreeGroups", "[a] b c d", "Work:a;Read:b,c;Play:d", "", "c",
                  "Open Side by Side / - / Add to New Group / Move to Group{Work,Play} / Remove from Group / "
                  "- / Pin Tab / Park on the Shelf / Duplicate Tab / - / Close Tab"},
        ItemsCase{"SelectedTabOfAPair", "a [b] c", "", "a|b", "b",
                  "Open Side by Side(off) / - / Add to New Group / - / Pin Tab / Park on the Shelf / "
                  "Duplicate Tab / - / Close Tab"},
        ItemsCase{"OtherTabOfAPair", "a [b] c", "", "a|b", "a", lone},
        ItemsCase{"PinnedTabInAGroup", "^p [a]", "Work:a,p", "", "p",
                  "Open Side by Side / - / Add to New Group / Move to Group{} / Remove from Group / - / "
                  "Unpin Tab / Park on the Shelf / Duplicate Tab / - / Close Tab"}),
    [](const testing::TestParamInfo<ItemsCase>& info) { return info.param.name; });

// The menu that a right click opens shows exactly the items, with the same
// enabled states.
TEST_F(TabMenuTest, ARightClickOpensTheTabsMenu) {
    // Tab b sits in Work and a second group exists, so the menu compared below has a filled
    // submenu and "Remove from Group" as well as the plain actions.
    build(*store_, "^p [a] b +");
    group("Work", {"b"});
    group("Read", {"+"});
    Gtk::Label row("b");
    test::Stage stage(row, 200, 30);
    TabContextMenu::attach(row, *store_, tab(*store_, "b"));
    ASSERT_TRUE(test::realClicks(row, 3, 1)) << "needs an X display with XTest";
    auto* menu = ContextPopover::find(row, TabContextMenu::actionPrefix);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(runMainLoopUntil([&] { return menu->isOpen(); }, test::patience));

    auto actions = menu->actions();
    ASSERT_TRUE(actions);
    // The left side is read from the open popover, the right side is computed afresh from the
    // store. A differing label, order, separator, submenu entry or enabled state makes the lines
    // differ.
    EXPECT_EQ(describe(menu->popover().get_menu_model(), actions),
              describe(TabContextMenu::items(*store_, *tab(*store_, "b"))));
    // Every item shows: the menu is as tall as its content wants.
    ASSERT_TRUE(test::waitForFrames(menu->popover())) << "the menu drew no frames";
    // The -1 asks for the height with no width fixed. One variable takes both baseline results,
    // which play no part in the check.
    int minimum = 0, natural = 0, baseline = 0;
    menu->popover().measure(Gtk::Orientation::VERTICAL, -1, minimum, natural, baseline, baseline);
    EXPECT_GE(menu->popover().get_height(), natural);
    menu->popdown();
}

// What GTK asks a widget before it shows a tooltip for the pointer at its
// middle: whether a tooltip would show, and its text.
bool wouldShowTooltip(Gtk::Widget& widget) {
    // Handlers of the signal expect a tooltip object to fill in, so one is made by hand and
    // released after the emission.
    GtkTooltip* tooltip = GTK_TOOLTIP(g_object_new(GTK_TYPE_TOOLTIP, nullptr));
    gboolean shown = FALSE;
    // The FALSE before the tooltip says that the pointer, not the keyboard, asks. The handlers'
    // answer arrives in shown.
    g_signal_emit_by_name(widget.gobj(), "query-tooltip", widget.get_width() / 2, widget.get_height() / 2,
                          FALSE, tooltip, &shown);
    g_object_unref(tooltip);
    return shown;
}

// A tab row's title tooltip never covers its own open menu: while the menu
// that a real right click opened is up, the row offers no tooltip; once it
// closes, the title comes back.
TEST_F(TabMenuTest, NoTooltipWhileTheRowsMenuIsOpen) {
    build(*store_, "[a] b");
    auto b = tab(*store_, "b");
    BrowserTabRow row(*store_, b, false, false);
    test::Stage stage(row, 228, 36);
    ASSERT_TRUE(row.get_has_tooltip());
    // Establishes that the row offers a tooltip with no menu open; without this, the later refusal
    // could have another cause.
    EXPECT_TRUE(wouldShowTooltip(row));

    ASSERT_TRUE(test::realClicks(row, 3, 1)) << "needs an X display with XTest";
    auto* menu = ContextPopover::find(row, TabContextMenu::actionPrefix);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(runMainLoopUntil([&] { return menu->isOpen(); }, test::patience));
    // The pointer rests on the row and over the menu's items, which the row
    // holds, long enough for a tooltip to come.
    ASSERT_TRUE(test::realPointerOver(row, 0, 20));
    // The pointer's move is handled with the next frames.
    ASSERT_TRUE(test::runPendingWork());
    ASSERT_TRUE(test::waitForFrames(row)) << "the window drew no frames";
    EXPECT_FALSE(wouldShowTooltip(row));

    menu->popdown();
    // Waits for the menu to report itself closed before asking again, as popdown alone is not
    // taken as proof.
    ASSERT_TRUE(runMainLoopUntil([&] { return !menu->isOpen(); }, test::patience));
    EXPECT_TRUE(wouldShowTooltip(row));
}

// Menu labels take "_" for a mnemonic mark; a group's name shows as stored.
TEST_F(TabMenuTest, GroupNamesShowAsTheyAreStored) {
    build(*store_, "[a] b");
    group("to_do__list", {"a"});
    const auto model = TabContextMenu::model(TabContextMenu::items(*store_, *tab(*store_, "b")));
    Glib::RefPtr<Gio::MenuModel> submenu;
    // Searches the sections for the first submenu, so the test does not depend on where "Move to
    // Group" stands.
    for (int s = 0; s < model->get_n_items() && !submenu; ++s) {
        auto section = model->get_item_link(s, Gio::MenuModel::Link::SECTION);
        for (int i = 0; i < section->get_n_items() && !submenu; ++i)
            submenu = section->get_item_link(i, Gio::MenuModel::Link::SUBMENU);
    }
    ASSERT_TRUE(submenu);
    // One group exists and b is outside it, so exactly one entry is expected.
    ASSERT_EQ(submenu->get_n_items(), 1);
    Gtk::Label shown;
    shown.set_text_with_mnemonic(text(submenu, 0, Gio::MenuModel::Attribute::LABEL));
    EXPECT_EQ(shown.get_text(), "to_do__list");
}

struct ActionCase {
    const char* name;
    const char* layout;
    const char* groups;
    const char* tab;
    Command command;
    // For a move: the group moved into, made before the menu opens.
    const char* target;
    // The expected tab strip afterwards, in the layout's notation, so it covers order, pins and
    // selection at once.
    const char* strip;
    // The expected side-by-side pair, empty when there is none.
    const char* pair;
    // The expected result of groups(), where a pinned member carries its "^".
    const char* groupsAfter;
};

class TabMenuActionsTest : public TabMenuTest, public testing::WithParamInterface<ActionCase> {};

// Each item, chosen from the open menu, changes the store as it says.
TEST_P(TabMenuActionsTest, ChoosingTheItemChangesTheStore) {
    const auto& c = GetParam();
    build(*store_, c.layout);
    makeGroups(c.groups);
    std::optional<Uuid> target;
    // A case with a target needs a tab z in its layout to found that group. It is made after the
    // case's own groups, so its id is read from the back of the list.
    if (*c.target) {
        group(c.target, {"z"});
        target = store_->groups.get().back().id;
    }
    const auto clicked = tab(*store_, c.tab);
    Gtk::Label row(c.tab);
    test::Stage stage(row, 200, 30);
    TabContextMenu::attach(row, *store_, clicked);
    auto* menu = ContextPopover::find(row, TabContextMenu::actionPrefix);
    ASSERT_NE(menu, nullptr);
    menu->popup(5, 5);
    ASSERT_TRUE(runMainLoopUntil([&] { return menu->isOpen(); }, test::patience));
    const std::string name = TabContextMenu::actionName(c.command);
    // Checked apart from the result, because a missing action and a disabled one would both leave
    // the store unchanged.
    EXPECT_TRUE(menu->actions()->has_action(name)) << name;
    // A disabled item's action is there but does nothing when activated.
    if (target)
        menu->popover().activate_action("tab." + name,
                                        Glib::Variant<Glib::ustring>::create(target->string()));
    else
        menu->popover().activate_action("tab." + name);
    // The choice does not act during activation, so the menu is closed and idle work run before
    // the store is compared. Reading earlier could see the old state.
    menu->popdown();
    drainIdle();

    EXPECT_EQ(strip(*store_), c.strip);
    EXPECT_EQ(pair(*store_), c.pair);
    EXPECT_EQ(groups(), c.groupsAfter);
}

// Several cases pin down side effects. Opening b beside the selected a gives the pair "a|b" and
// selects b. A new group unpins the tab and is named after the page's host, while moving to an
// existing group keeps the pin. A group goes with its last tab, whether that is moved, removed,
// closed or parked. A duplicate of a pinned tab comes last, unpinned and selected. Disabled
// commands leave the store as it was.
INSTANTIATE_TEST_SUITE_P(
    Items,
    TabMenuActionsTest,
    testing::Values(
        ActionCase{"OpenSideBySide", "[a] b c", "", "b", Command::openSideBySide, "", "a [b] c", "a|b", ""},
        ActionCase{"OpenSideBySideOnTheSelectedTab", "[a] b", "", "a", Command::openSideBySide, "", "[a] b",
                   "", ""},
        ActionCase{"AddToNewGroupUnpins", "^p [a]", "", "p", Command::addToNewGroup, "", "p [a]", "",
                   "127.0.0.1:p"},
        ActionCase{"MoveLastTabDropsItsGroup", "[a] b z", "Work:b", "b", Command::moveToGroup, "Read",
                   "[a] b z", "", "Read:b,z"},
        ActionCase{"MoveKeepsThePin", "^p [a] z", "", "p", Command::moveToGroup, "Read", "^p [a] z", "",
                   "Read:^p,z"},
        ActionCase{"RemoveFromGroup", "[a] b c", "Work:b,c", "b", Command::removeFromGroup, "", "[a] b c", "",
                   "Work:c"},
        ActionCase{"RemoveLastTabDropsTheGroup", "[a] b", "Work:b", "b", Command::removeFromGroup, "",
                   "[a] b", "", ""},
        ActionCase{"UnpinBecomesFirstUnpinned", "^p ^q [a] b", "", "p", Command::togglePin, "", "^q p [a] b",
                   "", ""},
        ActionCase{"PinBecomesLastPinned", "^p [a] b", "", "b", Command::togglePin, "", "^p ^b [a]", "", ""},
        ActionCase{"PinKeepsTheGroup", "[a] b", "Work:b", "b", Command::togglePin, "", "^b [a]", "",
                   "Work:^b"},
        ActionCase{"Park", "[a] b", "", "b", Command::park, "", "[a]", "", ""},
        ActionCase{"DuplicatePinned", "^p [a]", "", "p", Command::duplicate, "", "^p a [p]", "", ""},
        ActionCase{"DuplicateNewTabPage", "[a] +", "", "+", Command::duplicate, "", "[a] +", "", ""},
        ActionCase{"CloseLastTabOfAGroup", "[a] b", "Work:b", "b", Command::close, "", "[a]", "", ""},
        ActionCase{"CloseTabOfAGroup", "[a] b c", "Work:b,c", "b", Command::close, "", "[a] c", "", "Work:c"},
        ActionCase{"ParkLastTabOfAGroup", "[a] b", "Work:b", "b", Command::park, "", "[a]", "", ""},
        ActionCase{"CloseSelectedTab", "a [b] c", "", "b", Command::close, "", "a [c]", "", ""}),
    [](const testing::TestParamInfo<ActionCase>& info) { return info.param.name; });

TEST_F(TabMenuTest, ParkingPutsTheTabOnTheShelf) {
    build(*store_, "[a] b");
    // Copied before parking, since b leaves the strip and could not be looked up by name
    // afterwards.
    const Url address = *tab(*store_, "b")->url.get();
    TabContextMenu::perform(*store_, *tab(*store_, "b"), Command::park);
    // Stops the test here if the shelf is empty, because front() below needs an entry.
    ASSERT_FALSE(store_->shelf.get().empty());
    EXPECT_EQ(store_->shelf.get().front().url, address);
}

TEST_F(TabMenuTest, SideBySideTwiceMovesThePairOn) {
    build(*store_, "[a] b c");
    TabContextMenu::perform(*store_, *tab(*store_, "b"), Command::openSideBySide);
    EXPECT_EQ(pair(*store_), "a|b");
    // The first command selected b, so c is paired with b rather than with a. Tab a stays in the
    // strip outside the pair.
    TabContextMenu::perform(*store_, *tab(*store_, "c"), Command::openSideBySide);
    EXPECT_EQ(pair(*store_), "b|c");
    EXPECT_EQ(strip(*store_), "a b [c]");
}

// The menu opened on a tab that then closed elsewhere, or offered a group
// that has since gone, changes nothing when chosen late.
TEST_F(TabMenuTest, LateChoicesOnGoneTabsAndGroupsDoNothing) {
    build(*store_, "[a] b c");
    group("Work", {"c"});
    // Both the tab and the group's id are taken while they still exist, to be used later as a menu
    // opened earlier would use them.
    const auto gone = tab(*store_, "b");
    const Uuid work = store_->groups.get().front().id;
    store_->close(*gone);
    // Each command would leave a trace if it ran: a pin, a group id, an extra tab in the strip or
    // one tab fewer. The checks below cover these.
    for (auto command : {Command::togglePin, Command::addToNewGroup, Command::duplicate, Command::close})
        TabContextMenu::perform(*store_, *gone, command);
    EXPECT_EQ(strip(*store_), "[a] c");
    EXPECT_FALSE(gone->isPinned.get());
    EXPECT_FALSE(gone->groupID.get());

    store_->ungroup(store_->groups.get().front());
    // The id now names no group. Tab a must not take it, and no group may come back under it.
    TabContextMenu::perform(*store_, *tab(*store_, "a"), Command::moveToGroup, work);
    EXPECT_FALSE(tab(*store_, "a")->groupID.get());
    EXPECT_EQ(groups(), "");
}

TEST_F(TabMenuTest, ARowThatGoesWhileItsMenuIsOpenTakesTheMenuWithIt) {
    build(*store_, "[a] b");
    // Held by pointer so that the row can be destroyed at a chosen moment, after the stage has
    // gone but before idle work runs.
    auto row = std::make_unique<Gtk::Label>("b");
    {
        test::Stage stage(*row, 200, 30);
        TabContextMenu::attach(*row, *store_, tab(*store_, "b"));
        auto* menu = ContextPopover::find(*row, TabContextMenu::actionPrefix);
        menu->popup(5, 5);
        ASSERT_TRUE(runMainLoopUntil([&] { return menu->isOpen(); }, test::patience));
        // True means the action was found and activated, so the close is really chosen and the
        // final check is not passed by a choice that never happened.
        EXPECT_TRUE(menu->popover().activate_action("tab.close"));
    }
    row.reset();
    // Gives a close still waiting in idle its chance to run. That b is still in the strip shows
    // the pending choice went with the row.
    drainIdle();
    EXPECT_EQ(strip(*store_), "[a] b");
}

}  // namespace
