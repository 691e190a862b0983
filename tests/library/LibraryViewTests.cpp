#include <X11/keysym.h>

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/BookmarkStore.h"
#include "core/RealInput.h"
#include "kit/ContextPopover.h"
#include "library/LibrarySections.h"
#include "library/LibraryView.h"
#include "platform/Dates.h"
#include "support/Frames.h"
#include "support/Limits.h"
#include "window/BrowserPageCard.h"
#include "window/BrowserWindowFixture.h"
#include "window/PageCardFrame.h"

using namespace orvo;
using namespace orvo::test;

namespace {

using Clock = std::chrono::system_clock;

// A browser window with its library, driven by real keys and clicks.
class LibraryViewTest : public BrowserWindowTest {
  protected:
    LibraryView* library() { return view().card().library(); }
    // Whether the window's keys go to the search field (to the text inside it).
    bool searchHasFocus() {
        auto* focus = window_->get_focus();
        auto& field = library()->searchField();
        return focus && (focus == &field || focus->is_ancestor(field));
    }

    // Waits until the page card shows the library at the section, laid out
    // where real input can reach it.
    bool showsLibraryAt(LibrarySection section) {
        const bool shown = runMainLoopUntil(
            [&] {
                return library() && library()->section() == section && library()->get_mapped() &&
                       library()->get_width() > 0;
            },
            test::patience);
        settle();
        return shown;
    }
    // Clicks a widget once it is placed, as a user would.
    static bool clickPlaced(Gtk::Widget& widget) {
        runMainLoopUntil([&] { return widget.get_mapped() && widget.get_width() > 0; }, test::patience);
        waitForFrames(widget);
        return realClick(widget, false);
    }
    // Lets the window finish its layout and drawing.
    void settle() { ASSERT_TRUE(waitForFrames(view())) << "the window drew no frames"; }
    bool hidden() {
        return runMainLoopUntil([&] { return !library() && !store().librarySection.get(); }, test::patience);
    }

    // The row that shows the entry, once the list has built and placed it.
    LibraryRow* row(const Uuid& id) {
        LibraryRow* found = nullptr;
        runMainLoopUntil(
            [&] {
                found = library() ? library()->list().rowShowing(id) : nullptr;
                return found && found->get_mapped() && found->get_width() > 0;
            },
            test::patience);
        settle();
        return found;
    }

    const BrowserStore::Visit* visitTo(const std::string& name) {
        for (const auto& visit : store().visits.get())
            if (visit.url == page(name))
                return &visit;
        return nullptr;
    }

    // Opens the row's menu with a secondary click; the labels of its items
    // go to `labels` when asked for.
    ContextPopover* openMenu(LibraryRow& row, std::vector<std::string>* labels = nullptr) {
        settle();
        EXPECT_TRUE(realClicks(row, 3, 1)) << "needs an X display with XTest";
        auto* menu = library()->list().menu();
        if (!menu || !runMainLoopUntil([&] { return menu->isOpen(); }, test::patience))
            return nullptr;
        auto model = menu->popover().get_menu_model();
        for (int i = 0; labels && model && i < model->get_n_items(); ++i) {
            const auto label =
                model->get_item_attribute(i, Gio::MenuModel::Attribute::LABEL, Glib::VARIANT_TYPE_STRING);
            labels->push_back(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(label).get());
        }
        return menu;
    }

    // Opens the row's menu and chooses an item.
    void choose(LibraryRow& row, const std::string& action, std::vector<std::string>* labels = nullptr) {
        auto* menu = openMenu(row, labels);
        ASSERT_NE(menu, nullptr) << "the menu opens";
        ASSERT_TRUE(menu->actions()->has_action(action)) << action;
        menu->popover().activate_action(std::string(LibraryList::menuPrefix) + "." + action);
        menu->popdown();
    }

    // Types lower-case letters into whatever has the keyboard focus.
    void type(const std::string& letters) {
        for (char letter : letters)
            ASSERT_TRUE(realKey(view(), static_cast<unsigned>(letter), false));
    }

    // Types into the search field, as a user would after clicking it.
    void typeIntoSearch(const std::string& letters) {
        ASSERT_TRUE(clickPlaced(library()->searchField()));
        ASSERT_TRUE(runMainLoopUntil([&] { return searchHasFocus(); }, test::patience));
        type(letters);
        ASSERT_TRUE(runMainLoopUntil([&] { return library()->query() == letters; }, test::patience));
    }
    // Deletes the search text key by key.
    void eraseSearch() {
        const auto count = library()->searchField().get_text().size();
        for (std::size_t i = 0; i < count; ++i)
            ASSERT_TRUE(realKey(view(), XK_BackSpace, false));
        ASSERT_TRUE(runMainLoopUntil([&] { return library()->query().empty(); }, test::patience));
        settle();
    }

    // The entries of the rows that lie, placed, within the list's visible part.
    std::set<Uuid> idsInView() {
        std::set<Uuid> ids;
        Gtk::ScrolledWindow& scroller = library()->list().scroller();
        for (LibraryRow* row : library()->list().pane().builtRows()) {
            if (!row->entry() || !row->get_mapped() || !row->get_parent()->get_visible())
                continue;
            double x = 0, y = 0;
            if (row->translate_coordinates(scroller, 0, 0, x, y) && y >= 0 && y < scroller.get_height())
                ids.insert(row->entry()->id);
        }
        return ids;
    }

    std::string clipboardText() {
        auto clipboard = view().get_clipboard();
        std::optional<std::string> text;
        clipboard->read_text_async([&](Glib::RefPtr<Gio::AsyncResult>& result) {
            try {
                text = clipboard->read_text_finish(result);
            } catch (const Glib::Error&) {
                text = "";
            }
        });
        runMainLoopUntil([&] { return text.has_value(); }, test::patience);
        return text.value_or("(nothing read)");
    }
};

// The keys and the More menu's items show the library at their section;
// "Back to the page" hides it.
TEST_F(LibraryViewTest, KeysAndMenuItemsShowTheLibraryAndBackHidesIt) {
    openWindow();
    load("a");
    ASSERT_TRUE(realKey(view(), XK_h, true)) << "needs an X display with XTest";
    ASSERT_TRUE(showsLibraryAt(LibrarySection::history));
    EXPECT_EQ(view().card().frame()->content(), library());
    EXPECT_EQ(library()->titleLabel().get_text().raw(), "History");
    EXPECT_EQ(library()->searchField().get_placeholder_text().raw(), "Search history");

    ASSERT_TRUE(clickPlaced(library()->sidebar().backButton()));
    ASSERT_TRUE(hidden());
    EXPECT_EQ(view().card().shows(), BrowserPageCard::Shows::single);

    // Ctrl+Alt+B's action.
    view().activate_action("browser.bookmarks");
    ASSERT_TRUE(showsLibraryAt(LibrarySection::bookmarks));
    store().librarySection.set(std::nullopt);

    const std::pair<const char*, LibrarySection> items[] = {{"History", LibrarySection::history},
                                                            {"Bookmarks", LibrarySection::bookmarks},
                                                            {"Recently Closed", LibrarySection::closed}};
    for (const auto& [title, section] : items) {
        SCOPED_TRACE(title);
        const std::string action = bar().moreMenu().actionFor(title);
        ASSERT_FALSE(action.empty());
        bar().moreMenu().activate_action(action);
        ASSERT_TRUE(showsLibraryAt(section));
        EXPECT_EQ(library()->titleLabel().get_text().raw(), std::string(LibrarySections::title(section)));
        EXPECT_TRUE(library()->sidebar().sectionButton(section).has_css_class("selected"));
        store().librarySection.set(std::nullopt);
        ASSERT_TRUE(hidden());
    }
}

// Only the library hides itself: selecting or making a tab leaves it, with
// its search text, in the page area.
TEST_F(LibraryViewTest, SelectingAnotherTabKeepsTheLibrary) {
    openWindow();
    BrowserTab& a = load("a");
    auto b = store().newTab(page("b"), true);
    ASSERT_TRUE(finished(*b, page("b")));
    store().librarySection.set(LibrarySection::history);
    ASSERT_TRUE(showsLibraryAt(LibrarySection::history));
    LibraryView* shown = library();
    shown->searchField().set_text("page");

    store().select(a);
    view().activate_action("browser.new-tab");
    settle();
    EXPECT_EQ(library(), shown) << "the same view stays";
    EXPECT_EQ(store().librarySection.get(), LibrarySection::history);
    EXPECT_EQ(shown->query(), "page");
}

// A click on a history row loads its page in the active tab and returns to
// the page.
TEST_F(LibraryViewTest, ARowClickOpensThePageInTheActiveTab) {
    openWindow();
    BrowserTab& tab = load("a");
    load("b");
    const auto tabs = store().tabs.get().size();
    ASSERT_TRUE(realKey(view(), XK_h, true)) << "needs an X display with XTest";
    ASSERT_TRUE(showsLibraryAt(LibrarySection::history));
    const auto* visit = visitTo("a");
    ASSERT_NE(visit, nullptr);
    LibraryRow* aRow = row(visit->id);
    ASSERT_NE(aRow, nullptr);
    EXPECT_EQ(aRow->shownTitle(), "Page a");
    EXPECT_EQ(aRow->shownHost(), "127.0.0.1");
    EXPECT_EQ(aRow->shownDetail(), Dates::timeOfDay(visit->date));

    ASSERT_TRUE(clickPlaced(*aRow));
    ASSERT_TRUE(hidden());
    EXPECT_EQ(store().tabs.get().size(), tabs);
    EXPECT_EQ(store().active().get(), &tab);
    EXPECT_TRUE(finished(tab, page("a")));
}

// "Open in New Tab" leaves the current tab alone, selects a new tab with
// the page and returns to the page.
TEST_F(LibraryViewTest, OpenInNewTabSelectsANewTab) {
    openWindow();
    load("a");
    BrowserTab& current = load("b");
    store().librarySection.set(LibrarySection::history);
    ASSERT_TRUE(showsLibraryAt(LibrarySection::history));
    LibraryRow* aRow = row(visitTo("a")->id);
    ASSERT_NE(aRow, nullptr);
    std::vector<std::string> labels;
    choose(*aRow, "open-in-new-tab", &labels);
    EXPECT_EQ(labels, (std::vector<std::string>{"Open in New Tab", "Copy Link", "Delete from History"}));
    ASSERT_TRUE(hidden());
    ASSERT_EQ(store().tabs.get().size(), 2u);
    EXPECT_NE(store().active().get(), &current);
    EXPECT_EQ(current.url.get(), page("b"));
    EXPECT_TRUE(finished(*store().active(), page("a")));
}

// "Copy Link" replaces the clipboard's text with the address and leaves the
// library open; the deletions take their rows away.
TEST_F(LibraryViewTest, CopyLinkAndTheDeletions) {
    openWindow();
    load("a");
    load("b");
    store().bookmarks().toggle(page("b"), "Kept b");
    view().get_clipboard()->set_text("something else");
    store().librarySection.set(LibrarySection::history);
    ASSERT_TRUE(showsLibraryAt(LibrarySection::history));
    const Uuid aVisit = visitTo("a")->id;

    choose(*row(aVisit), "copy-link");
    EXPECT_TRUE(
        runMainLoopUntil([&] { return clipboardText() == page("a").absoluteString(); }, test::patience));
    EXPECT_EQ(clipboardText(), page("a").absoluteString());
    EXPECT_TRUE(library()) << "the library stays open";

    choose(*row(aVisit), "delete");
    ASSERT_TRUE(runMainLoopUntil([&] { return !visitTo("a"); }, test::patience));
    EXPECT_TRUE(runMainLoopUntil([&] { return !library()->list().rowShowing(aVisit); }, test::patience));
    EXPECT_TRUE(visitTo("b"));

    ASSERT_TRUE(clickPlaced(library()->sidebar().sectionButton(LibrarySection::bookmarks)));
    ASSERT_TRUE(showsLibraryAt(LibrarySection::bookmarks));
    const Uuid bookmark = store().bookmarks().items().front().id;
    LibraryRow* bookmarkRow = row(bookmark);
    ASSERT_NE(bookmarkRow, nullptr);
    EXPECT_EQ(bookmarkRow->shownTitle(), "Kept b");
    EXPECT_EQ(bookmarkRow->shownHost(), "127.0.0.1");
    EXPECT_EQ(bookmarkRow->shownDetail(), "127.0.0.1") << "a bookmark's detail is its host";
    std::vector<std::string> labels;
    choose(*bookmarkRow, "delete", &labels);
    EXPECT_EQ(labels, (std::vector<std::string>{"Open in New Tab", "Copy Link", "Delete Bookmark"}));
    ASSERT_TRUE(runMainLoopUntil([&] { return store().bookmarks().items().empty(); }, test::patience));
    EXPECT_TRUE(library()->list().showsEmptyText());
    EXPECT_TRUE(library()) << "the library stays open";
}

// The sidebar empties the search field; the window's key keeps it.
TEST_F(LibraryViewTest, SidebarSwitchClearsTheSearchButTheKeyDoesNot) {
    openWindow();
    load("a");
    ASSERT_TRUE(realKey(view(), XK_h, true)) << "needs an X display with XTest";
    ASSERT_TRUE(showsLibraryAt(LibrarySection::history));
    ASSERT_TRUE(clickPlaced(library()->searchField()));
    ASSERT_TRUE(runMainLoopUntil([&] { return searchHasFocus(); }, test::patience));
    type("page");
    ASSERT_TRUE(runMainLoopUntil([&] { return library()->query() == "page"; }, test::patience));
    EXPECT_FALSE(library()->list().showsEmptyText());

    ASSERT_TRUE(clickPlaced(library()->sidebar().sectionButton(LibrarySection::bookmarks)));
    ASSERT_TRUE(showsLibraryAt(LibrarySection::bookmarks));
    EXPECT_EQ(library()->query(), "");
    EXPECT_EQ(library()->searchField().get_text().raw(), "");
    EXPECT_EQ(library()->searchField().get_placeholder_text().raw(), "Search bookmarks");
    EXPECT_TRUE(library()->sidebar().sectionButton(LibrarySection::bookmarks).has_css_class("selected"));
    EXPECT_FALSE(library()->sidebar().sectionButton(LibrarySection::history).has_css_class("selected"));

    ASSERT_TRUE(clickPlaced(library()->searchField()));
    ASSERT_TRUE(runMainLoopUntil([&] { return searchHasFocus(); }, test::patience));
    type("zz");
    ASSERT_TRUE(runMainLoopUntil([&] { return library()->query() == "zz"; }, test::patience));
    ASSERT_TRUE(realKey(view(), XK_h, true));
    ASSERT_TRUE(showsLibraryAt(LibrarySection::history));
    EXPECT_EQ(library()->query(), "zz");
    EXPECT_EQ(library()->searchField().get_text().raw(), "zz");
    // No history entry matches: the empty text shows, and the clearing stays,
    // as it looks at the whole history.
    EXPECT_TRUE(library()->list().showsEmptyText());
    EXPECT_EQ(library()->list().emptyText(), "No pages yet. Pages you visit show up here for 30 days.");
    EXPECT_TRUE(library()->clearButton().get_visible());
}

// Each section's empty text, with nothing stored.
TEST_F(LibraryViewTest, EmptySectionsSayHowToFillThem) {
    openWindow();
    store().librarySection.set(LibrarySection::history);
    ASSERT_TRUE(showsLibraryAt(LibrarySection::history));
    for (LibrarySection section : LibrarySections::all) {
        SCOPED_TRACE(std::string(LibrarySections::rawValue(section)));
        store().librarySection.set(section);
        EXPECT_TRUE(library()->list().showsEmptyText());
        EXPECT_EQ(library()->list().emptyText(), std::string(LibrarySections::emptyText(section)));
        EXPECT_TRUE(library()->list().entries().empty());
        EXPECT_FALSE(library()->clearButton().get_visible()) << "nothing to clear";
        EXPECT_FALSE(library()->showsClearChoice());
    }
}

// "Today" keeps yesterday's visits and empties the recently closed tabs;
// "All time" empties the history, and the clearing controls go with it.
TEST_F(LibraryViewTest, ClearingTodayThenAllTime) {
    BrowserStore::Visit yesterday{Uuid::random(), page("old"), "Page old",
                                  Dates::startOfDay(Clock::now()) - std::chrono::hours(12)};
    ASSERT_EQ(BrowserStore::importVisits({yesterday}, profile_), 1);
    openWindow();
    load("a");
    auto b = store().newTab(page("b"), true);
    ASSERT_TRUE(finished(*b, page("b")));
    store().close(*b);
    ASSERT_EQ(store().closedTabs.get().size(), 1u);
    ASSERT_EQ(store().visits.get().size(), 3u);
    settle();

    ASSERT_TRUE(realKey(view(), XK_h, true)) << "needs an X display with XTest";
    ASSERT_TRUE(showsLibraryAt(LibrarySection::history));
    const auto& entries = library()->list().entries();
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].label, "Today");
    EXPECT_EQ(entries[3].kind, LibraryEntry::Kind::day);
    EXPECT_NE(entries[3].label, "Today");

    ASSERT_TRUE(clickPlaced(library()->clearButton()));
    ASSERT_TRUE(runMainLoopUntil([&] { return library()->showsClearChoice(); }, test::patience));
    EXPECT_FALSE(library()->clearButton().get_visible());
    // The open choice hides with the history section and comes back with it.
    store().librarySection.set(LibrarySection::closed);
    EXPECT_FALSE(library()->showsClearChoice());
    store().librarySection.set(LibrarySection::history);
    EXPECT_TRUE(library()->showsClearChoice());

    ASSERT_TRUE(clickPlaced(library()->todayButton()));
    ASSERT_TRUE(runMainLoopUntil([&] { return store().visits.get().size() == 1u; }, test::patience));
    EXPECT_EQ(store().visits.get().front().id, yesterday.id);
    EXPECT_TRUE(store().closedTabs.get().empty());
    EXPECT_FALSE(library()->showsClearChoice());
    EXPECT_TRUE(library()->clearButton().get_visible());
    EXPECT_EQ(library()->list().entries().size(), 2u);

    ASSERT_TRUE(clickPlaced(library()->clearButton()));
    ASSERT_TRUE(clickPlaced(library()->allTimeButton()));
    ASSERT_TRUE(runMainLoopUntil([&] { return store().visits.get().empty(); }, test::patience));
    EXPECT_FALSE(library()->clearButton().get_visible());
    EXPECT_FALSE(library()->showsClearChoice());
    EXPECT_TRUE(library()->list().showsEmptyText());
}

// "Cancel" closes the choice and clears nothing.
TEST_F(LibraryViewTest, CancelClearsNothing) {
    openWindow();
    load("a");
    store().librarySection.set(LibrarySection::history);
    ASSERT_TRUE(showsLibraryAt(LibrarySection::history));
    click(library()->clearButton());
    ASSERT_TRUE(library()->showsClearChoice());
    click(library()->cancelButton());
    EXPECT_FALSE(library()->showsClearChoice());
    EXPECT_EQ(store().visits.get().size(), 1u);
}

// Emptying the search field brings back the whole list, with its day
// headers, where it was scrolled to before the search.
TEST_F(LibraryViewTest, EmptyingTheSearchShowsTheWholeListWhereItWas) {
    // Three days of visits, every fiftieth one titled apart.
    std::vector<BrowserStore::Visit> visits;
    const auto today = Dates::startOfDay(Clock::now());
    for (int i = 0; i < 300; ++i)
        visits.push_back({Uuid::random(), *Url::parse("https://site" + std::to_string(i) + ".example/"),
                          (i % 50 == 0 ? "Kiwi " : "Visit ") + std::to_string(i),
                          today - std::chrono::hours(48) + std::chrono::minutes(10 * i)});
    ASSERT_EQ(BrowserStore::importVisits(visits, profile_), 300);
    openWindow();
    store().librarySection.set(LibrarySection::history);
    ASSERT_TRUE(showsLibraryAt(LibrarySection::history));
    const std::vector<LibraryEntry> whole = library()->list().entries();
    ASSERT_EQ(whole.size(), 303u);

    auto adjustment = library()->list().scroller().get_vadjustment();
    ASSERT_GT(adjustment->get_upper(), 4000);
    adjustment->set_value(3000);
    settle();
    const double scrolled = adjustment->get_value();
    const std::set<Uuid> inView = idsInView();
    ASSERT_FALSE(inView.empty());
    ASSERT_FALSE(inView.count(whole[1].id)) << "the list is scrolled away from its top";
    // The search's pane takes the whole list's built rows a few at a time,
    // in idle calls, while the list shows; a user reading the list gives it
    // that time. Work of the lowest priority comes only after those calls.
    ASSERT_TRUE(runPendingWork()) << "the search's pane was still being built";

    typeIntoSearch("kiwi");
    ASSERT_TRUE(runMainLoopUntil([&] { return library()->list().entries().size() == 8u; }, test::patience))
        << "six visits under two days";
    EXPECT_TRUE(library()->list().showsFound());
    EXPECT_EQ(library()->list().scroller().get_vadjustment()->get_value(), 0) << "a search starts at the top";
    // The search's pane has as many rows built as the whole list's; the
    // ones behind its entries are blank and take no height, so its eight
    // entries fit in the view without a scroll.
    EXPECT_TRUE(runMainLoopUntil([&] { return library()->list().pane().builtRows().size() > 100u; }, test::patience))
        << "the search's pane built " << library()->list().pane().builtRows().size() << " rows";
    auto found = library()->list().scroller().get_vadjustment();
    EXPECT_LE(found->get_upper(), found->get_page_size());

    eraseSearch();
    EXPECT_FALSE(library()->list().showsFound());
    EXPECT_EQ(library()->list().entries(), whole);
    EXPECT_EQ(library()->list().entries().front().label, "Today");
    EXPECT_EQ(library()->list().scroller().get_vadjustment()->get_value(), scrolled);
    EXPECT_EQ(idsInView(), inView);
}

// A row click opens its page from a search's list as from the whole list.
TEST_F(LibraryViewTest, ARowClickOpensItsPageFromASearchAndFromTheWholeList) {
    openWindow();
    BrowserTab& tab = load("a");
    load("b");
    ASSERT_TRUE(realKey(view(), XK_h, true)) << "needs an X display with XTest";
    ASSERT_TRUE(showsLibraryAt(LibrarySection::history));
    // The address of a, and nothing of b, holds "/a".
    typeIntoSearch("/a");
    ASSERT_TRUE(runMainLoopUntil([&] { return library()->list().entries().size() == 2u; }, test::patience));
    ASSERT_TRUE(library()->list().showsFound());
    LibraryRow* aRow = row(visitTo("a")->id);
    ASSERT_NE(aRow, nullptr);
    ASSERT_TRUE(clickPlaced(*aRow));
    ASSERT_TRUE(hidden());
    EXPECT_TRUE(finished(tab, page("a")));

    ASSERT_TRUE(realKey(view(), XK_h, true));
    ASSERT_TRUE(showsLibraryAt(LibrarySection::history));
    ASSERT_FALSE(library()->list().showsFound());
    LibraryRow* bRow = row(visitTo("b")->id);
    ASSERT_NE(bRow, nullptr);
    ASSERT_TRUE(clickPlaced(*bRow));
    ASSERT_TRUE(hidden());
    EXPECT_EQ(store().active().get(), &tab);
    EXPECT_TRUE(finished(tab, page("b")));
}

// Visits added and removed while a search shows change the search's list
// and, once the field is emptied, the whole list too.
TEST_F(LibraryViewTest, VisitsChangedDuringASearchShowWhenItIsEmptied) {
    openWindow();
    load("a");
    load("b");
    store().librarySection.set(LibrarySection::history);
    ASSERT_TRUE(showsLibraryAt(LibrarySection::history));
    const Uuid aVisit = visitTo("a")->id;
    const Uuid bVisit = visitTo("b")->id;
    ASSERT_NE(row(aVisit), nullptr);
    typeIntoSearch("page");
    ASSERT_TRUE(runMainLoopUntil([&] { return library()->list().entries().size() == 3u; }, test::patience));

    store().removeVisit(*visitTo("a"));
    load("c");
    ASSERT_NE(visitTo("c"), nullptr);
    const Uuid cVisit = visitTo("c")->id;
    ASSERT_TRUE(runMainLoopUntil([&] { return library()->list().entries().size() == 3u; }, test::patience));
    EXPECT_TRUE(library()->list().showsFound());
    EXPECT_EQ(library()->list().entries()[1].id, cVisit);
    EXPECT_NE(row(cVisit), nullptr);
    EXPECT_EQ(library()->list().rowShowing(aVisit), nullptr);

    eraseSearch();
    const auto& entries = library()->list().entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].label, "Today");
    EXPECT_EQ(entries[1].id, cVisit);
    EXPECT_EQ(entries[2].id, bVisit);
    LibraryRow* cRow = row(cVisit);
    ASSERT_NE(cRow, nullptr);
    EXPECT_EQ(cRow->shownTitle(), "Page c");
    EXPECT_NE(row(bVisit), nullptr);
    EXPECT_EQ(library()->list().rowShowing(aVisit), nullptr);
}

}  // namespace

// Tab from the search field meets each row of the list once, in the list's
// order, and leaves the list after the last; Shift+Tab from the last row
// meets them once the other way. The place the list view keeps for a row is
// no stop of its own, nor is a day's header, nor the scrolling list itself.
TEST_F(LibraryViewTest, TabMeetsEachRowOnceInItsOrder) {
    openWindow();
    load("a");
    load("b");
    load("c");
    for (const char* name : {"a", "b", "c"})
        store().bookmarks().toggle(page(name), std::string("Kept ") + name);
    // History heads its rows with the day; bookmarks have no heading.
    for (LibrarySection section : {LibrarySection::history, LibrarySection::bookmarks}) {
        SCOPED_TRACE(std::string(LibrarySections::rawValue(section)));
        store().librarySection.set(section);
        ASSERT_TRUE(showsLibraryAt(section));
        std::vector<Uuid> listed;
        for (const auto& entry : library()->list().entries())
            if (entry.isRow())
                listed.push_back(entry.id);
        ASSERT_EQ(listed.size(), 3u);
        for (const Uuid& id : listed)
            ASSERT_NE(row(id), nullptr);

        Gtk::Widget& list = library()->list();
        // Tabs from where the keys are now, noting each stop in the list
        // until they leave it.
        const auto tabThrough = [&](bool backward, std::vector<Uuid>& met) {
            std::string seen;
            bool entered = false;
            for (int step = 0; step < 12; ++step) {
                Gtk::Widget* before = window_->get_focus();
                if (backward)
                    EXPECT_TRUE(realKey(view(), XK_Tab, {XK_Shift_L}));
                else
                    EXPECT_TRUE(realKey(view(), XK_Tab, false));
                EXPECT_TRUE(runMainLoopUntil([&] { return window_->get_focus() != before; }, test::patience))
                    << "Tab moved the keys nowhere";
                Gtk::Widget* focus = window_->get_focus();
                if (!focus)
                    break;
                const bool inList = focus == &list || focus->is_ancestor(list);
                if (!inList && entered)
                    break;
                if (!inList)
                    continue;
                entered = true;
                auto* row = dynamic_cast<LibraryRow*>(focus);
                seen += (row && row->entry() ? row->shownTitle() : G_OBJECT_TYPE_NAME(focus->gobj())) + "; ";
                met.push_back(row && row->entry() ? row->entry()->id : Uuid());
            }
            return seen;
        };
        ASSERT_TRUE(clickPlaced(library()->searchField()));
        ASSERT_TRUE(runMainLoopUntil([&] { return searchHasFocus(); }, test::patience));
        std::vector<Uuid> forward;
        const std::string forwardStops = tabThrough(false, forward);
        EXPECT_EQ(forward, listed) << "Tab took these stops in the list: " << forwardStops;

        row(listed.back())->grab_focus();
        ASSERT_TRUE(runMainLoopUntil([&] { return window_->get_focus() == row(listed.back()); }, test::patience));
        std::vector<Uuid> backward{listed.back()};
        const std::string backwardStops = tabThrough(true, backward);
        EXPECT_EQ(backward, std::vector<Uuid>(listed.rbegin(), listed.rend()))
            << "Shift+Tab took these stops in the list: " << backwardStops;
    }
}
