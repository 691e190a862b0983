/*
 * Drives the command bar in a real window and checks that the widgets under its field agree with
 * the entries the bar reports. The fixture seeds a store with visits and bookmarks, and its
 * helpers read the same rows from two sides: one walks the visible labels, the other builds the
 * same strings out of the entries. The tests then change the text, either by setting it and
 * waiting for the rows or by real key events, and look at row contents, reuse of widgets and the
 * frame in which the rows arrive.
 */
#include <X11/keysym.h>

#include <map>

#include "NotchFixture.h"
#include "core/BookmarkStore.h"
#include "core/Prefs.h"
#include "core/RealInput.h"
#include "support/Limits.h"

namespace orvo::test {
namespace {

// The rows under the field as the user sees them, while the text changes.
class CommandBarRows : public NotchTest {
  protected:
    // start() has to come first, because it creates the store that the visits and bookmarks go
    // into. The visits are 20 to 50 minutes old, so no two share a time.
    void SetUp() override {
        start();
        const auto now = BrowserStore::Clock::now();
        auto visit = [&](const std::string& address, const std::string& title, int minutesAgo) {
            auto url = Url::parse(address);
            EXPECT_TRUE(url) << address;
            return BrowserStore::Visit{Uuid::random(), *url, title, now - std::chrono::minutes(minutesAgo)};
        };
        const auto search = Prefs::searchURL("zebra crossing");
        ASSERT_TRUE(search);
        store_->visits.set({
            visit("http://zoo.test/zeal", "Zeal of zebras", 50),
            visit("http://zoo.test/zebra", "Zebra stripes", 40),
            visit("http://zoo.test/zero", "Zero to zoo", 30),
            visit(search->absoluteString(), "zebra crossing", 20),
        });
        store_->bookmarks().add({{*Url::parse("http://zebra.test/"), "Zebra mark"}});
        store_->bookmarks().add({{*Url::parse("http://zebu.test/"), "Zebu farm"}});
    }

    // The texts each shown row draws, header first when it has one.
    std::vector<std::string> shown() {
        std::vector<std::string> rows;
        for (Gtk::Button* button : bar().rowButtons()) {
            std::string row;
            // A std::function rather than a plain lambda, since the walk calls itself for the
            // children. A hidden widget ends the walk at that point, so labels inside it are left
            // out as well.
            std::function<void(Gtk::Widget&)> read = [&](Gtk::Widget& widget) {
                if (!widget.get_visible())
                    return;
                if (auto* label = dynamic_cast<Gtk::Label*>(&widget))
                    row += (row.empty() ? "" : " | ") + std::string(label->get_text());
                for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
                    read(*child);
            };
            // The walk starts at the button's parent so that a section header beside the button is
            // read too.
            read(*button->get_parent());
            rows.push_back(row);
        }
        return rows;
    }

    // The same texts as the entries give them.
    std::vector<std::string> expected() {
        std::vector<std::string> rows;
        const auto& entries = bar().entries();
        for (size_t i = 0; i < entries.size(); ++i) {
            const auto& entry = entries[i];
            std::string row;
            // A header belongs to the first entry of a run with the same section: sections A, A, B
            // put headers on rows 0 and 2.
            if (i == 0 || entries[i - 1].section != entry.section)
                row = std::string(Glib::ustring(entry.section).uppercase()) + " | ";
            // The two parts join without a separator because one label draws both. A row with no
            // detail must hide that label, since a visible empty one would still add a separator
            // in shown().
            row += entry.typed + entry.rest;
            if (!entry.detail.empty())
                row += " | " + entry.detail;
            rows.push_back(row + " | " + entry.hint);
        }
        return rows;
    }

    // Row cells on show in the list's box, whoever made them.
    int cellsShown() {
        // front() below needs at least one button.
        if (bar().rowButtons().empty())
            return 0;
        int shown = 0;
        // From the button up to its cell, then to the box that holds the cells. Counting there
        // also finds a cell left visible from a longer list, which rowButtons() would not reveal.
        Gtk::Widget* box = bar().rowButtons().front()->get_parent()->get_parent();
        for (auto* cell = box->get_first_child(); cell; cell = cell->get_next_sibling())
            shown += cell->get_visible();
        return shown;
    }

    // Pairs entries and buttons by index, so it may only be called when the rows have caught up
    // with the entries, as they have after type().
    std::map<std::string, Gtk::Button*> buttonsById() {
        std::map<std::string, Gtk::Button*> buttons;
        for (size_t i = 0; i < bar().entries().size(); ++i)
            buttons[bar().entries()[i].id] = bar().rowButtons()[i];
        return buttons;
    }
};

TEST_F(CommandBarRows, ShowTheEntriesOfEachTextAsItGrowsAndShrinks) {
    openBar("");
    // Collects the distinct list lengths. Without the check on it at the end, a list that never
    // changed its length could pass.
    std::set<size_t> counts;
    for (const char* text :
         {"", "z", "ze", "zeb", "zebr", "zebra s", "zebr", "ze", "", "zebu", "zzz", "zeb"}) {
        type(text);
        counts.insert(bar().entries().size());
        EXPECT_EQ(bar().rowButtons().size(), bar().entries().size()) << text;
        EXPECT_EQ(shown(), expected()) << "typed " << text;
        EXPECT_EQ(cellsShown(), static_cast<int>(bar().entries().size())) << "typed " << text;
    }
    EXPECT_GE(counts.size(), 4u) << "the list both grew and shrank";
}

TEST_F(CommandBarRows, ARowWhoseEntryStaysKeepsItsWidgetsUntouched) {
    openBar("");
    type("ze");
    const auto before = buttonsById();
    // A copy, because typing the next text changes the bar's entries.
    const auto entriesBefore = bar().entries();

    // Any change of a row's main text, or of its showing, is seen.
    std::map<std::string, bool> touched;
    std::vector<std::pair<GObject*, gulong>> watches;
    for (const auto& entry : entriesBefore) {
        if (entry.section != "Bookmarks" && entry.section != "History")
            continue;
        // The handlers below keep a pointer to this flag. That works because a std::map does not
        // move its values when further keys are added.
        touched[entry.id] = false;
        Gtk::Button* button = before.at(entry.id);
        // The second child inside the button is the main text. Its cell is watched as well, since
        // hiding and showing the row happens there.
        Gtk::Widget* main = button->get_child()->get_first_child()->get_next_sibling();
        for (Gtk::Widget* part : {main, button->get_parent()})
            watches.emplace_back(G_OBJECT(part->gobj()),
                                 g_signal_connect(part->gobj(), "notify",
                                                  G_CALLBACK(+[](GObject*, GParamSpec*, gpointer flag) {
                                                      *static_cast<bool*>(flag) = true;
                                                  }),
                                                  &touched[entry.id]));
    }
    // "zeb" drops "Zero to zoo" and keeps both bookmarks and the zebra pages.
    type("zeb");
    // Disconnected before anything else can change the rows, and before the flags the handlers
    // write to go out of scope.
    for (const auto& [object, handler] : watches)
        g_signal_handler_disconnect(object, handler);
    EXPECT_EQ(shown(), expected());
    const auto after = buttonsById();
    int kept = 0;
    for (const auto& entry : bar().entries()) {
        if (!before.count(entry.id))
            continue;
        // The same id must still be drawn by the very same button, not by another one with equal
        // text.
        EXPECT_EQ(after.at(entry.id), before.at(entry.id)) << entry.id << " " << entry.rest;
        if (touched.count(entry.id)) {
            EXPECT_FALSE(touched[entry.id]) << "the row of " << entry.rest << " was set again";
            ++kept;
        }
    }
    EXPECT_EQ(kept, 4) << "two bookmarks and two pages stay";
    EXPECT_EQ(after.size() + 1, before.size());
}

TEST_F(CommandBarRows, TypingMakesNoNewRowsOnceTheListHasBeenAsLong) {
    openBar("");
    type("ze");
    std::set<Gtk::Button*> made;
    for (auto* button : bar().rowButtons())
        made.insert(button);
    // The longest list so far. A later text with more rows would rightly need new widgets, so the
    // loop stops the test if one exceeds it.
    const size_t most = made.size();
    for (const char* text : {"zeb", "zebu", "zero", "zea", "ze", "zebr"}) {
        type(text);
        ASSERT_LE(bar().rowButtons().size(), most) << text;
        for (auto* button : bar().rowButtons())
            EXPECT_TRUE(made.count(button)) << "a new row for " << text;
    }
}

// The frame after a key shows the typed character. The list goes into the
// same frame when the bar's frames fit in its budget; over budget it waits
// for the character's paint and follows after it.
TEST_F(CommandBarRows, TheTypedCharacterIsPaintedFirstAndTheRowsFollowWithinTheBudget) {
    struct Case {
        double budget;
        bool listWaits;
    };
    // However long a busy machine takes over a frame, it fits in the large
    // budget and never in none.
    for (const Case& c : {Case{0, true}, Case{1e6, false}}) {
        openBar("");
        // With a budget of 0 the list has to wait for the next frame; with 1e6 it has to come in
        // the frame of the character.
        bar().setListBudgetForTesting(c.budget);
        ASSERT_TRUE(waitUntilOpenSettled());
        // A first key lets the bar time its frames: the character's, then
        // the list's alone in the frame after it.
        ASSERT_TRUE(realKey(bar().field(), XK_x, false));
        ASSERT_TRUE(
            runMainLoopUntil([&] { return bar().field().get_text() == "x" && !bar().listPending(); }, test::patience));
        // One more complete frame is awaited before the next key, so that the list's own frame has
        // been timed too.
        GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(bar().gobj()));
        int paints = 0;
        const gulong counter = g_signal_connect(
            clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer n) { ++*static_cast<int*>(n); }),
            &paints);
        ASSERT_TRUE(runMainLoopUntil([&] { return paints > 0; }, test::patience)) << "the list's frame never came";
        g_signal_handler_disconnect(clock, counter);
        struct Seen {
            CommandBar* bar;
            bool painted = false;
            bool listWaited = false;
            std::string title;
        } seen{&bar()};
        const gulong handler =
            g_signal_connect(clock, "paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                                 auto* s = static_cast<Seen*>(data);
                                 // Only the first frame that has both characters counts; later
                                 // frames must not overwrite what it saw.
                                 if (s->painted || s->bar->field().get_text() != "xz")
                                     return;
                                 s->painted = true;
                                 // Read during the paint itself, because by the time the main loop
                                 // returns the list has caught up in both cases.
                                 s->listWaited = s->bar->listPending();
                                 s->title = s->bar->primaryTitle();
                             }),
                             &seen);
        ASSERT_TRUE(realKey(bar().field(), XK_z, false));
        // An expectation and not an assertion, so that the handler is disconnected even on
        // failure; it points at a local of this loop round.
        EXPECT_TRUE(runMainLoopUntil([&] { return seen.painted && !bar().listPending(); }, test::patience)) << c.budget;
        g_signal_handler_disconnect(clock, handler);
        EXPECT_EQ(seen.listWaited, c.listWaits) << "budget " << c.budget;
        // A waiting list still has the title of the first key, "x", while the field already reads
        // "xz".
        EXPECT_EQ(seen.title, c.listWaits ? "Search “x”" : "Search “xz”") << "budget " << c.budget;
        EXPECT_EQ(bar().primaryTitle(), "Search “xz”");
        EXPECT_EQ(shown(), expected());
        // Closed and unmapped before the next case, which opens the bar anew with its own budget.
        state().commandOpen.update(false);
        ASSERT_TRUE(runMainLoopUntil([&] { return !bar().get_mapped(); }, test::patience));
    }
}

// Keys typed faster than frames, then Down and Return: Return takes the
// row of the text typed, whether or not its rows were drawn yet.
TEST_F(CommandBarRows, ReturnRightAfterTypingRunsTheRowsOfTheTypedText) {
    const Url marked = page(server_.url("/zebra-mark"));
    store_->bookmarks().add({{marked, "Zebrafish notes"}});
    const Url today = page(server_.url("/today"));
    // This page is what the blank field offers, so a hit on it later would mean that Return ran a
    // row from before the typing.
    store_->visits.set({{Uuid::random(), today, "Today's page", BrowserStore::Clock::now()}});
    openBar("");
    ASSERT_FALSE(bar().entries().empty()) << "the blank field lists today's page";
    // No waiting between the keys: Down and Return are sent without checking that the rows for
    // "zebraf" have been drawn.
    for (unsigned long key : {XK_z, XK_e, XK_b, XK_r, XK_a, XK_f, XK_Down, XK_Return})
        ASSERT_TRUE(realKey(bar().field(), key, false));
    EXPECT_TRUE(runMainLoopUntil([&] { return server_.hits("/zebra-mark") == 1; }, test::patience));
    EXPECT_EQ(server_.hits("/today"), 0);
    EXPECT_FALSE(state().commandOpen.get());
}

}  // namespace
}  // namespace orvo::test
