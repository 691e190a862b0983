#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gio/gio.h>

#include "library/LibraryListModel.h"

using namespace orvo;

namespace {

// Entries told apart by their titles.
std::vector<LibraryEntry> entries(const std::vector<std::string>& titles) {
    std::vector<LibraryEntry> list;
    for (const auto& title : titles)
        list.push_back({LibraryEntry::Kind::visit, {}, {}, {}, title, {}});
    return list;
}

// A copy of the list kept only from the model's change signals, as a view
// keeps its own: it holds the titles of the model's places at the time of
// each change, "" for a blank place, and the places told as changed.
struct Follower {
    const LibraryListModel* model;
    std::vector<std::string> titles;
    int changes = 0;
    guint told = 0;

    static void changed(GListModel*, guint position, guint removed, guint added, gpointer data) {
        auto* self = static_cast<Follower*>(data);
        ++self->changes;
        self->told += removed + added;
        ASSERT_LE(position + removed, self->titles.size());
        self->titles.erase(self->titles.begin() + position, self->titles.begin() + position + removed);
        const auto& now = self->model->entries();
        for (guint i = 0; i < added; ++i)
            self->titles.insert(self->titles.begin() + position + i,
                                position + i < now.size() ? now[position + i].title : "");
    }
};

std::vector<std::string> titlesOf(const LibraryListModel& model) {
    std::vector<std::string> titles;
    for (const auto& entry : model.entries())
        titles.push_back(entry.title);
    return titles;
}

struct Change {
    const char* name;
    std::vector<std::string> from;
    std::vector<std::string> to;
    int signals;
};

}  // namespace

TEST(LibraryListModel, ChangesTellAViewExactlyWhatIsNew) {
    const std::vector<Change> table = {
        {"same list: nothing told", {"a", "b", "c"}, {"a", "b", "c"}, 0},
        {"emptied", {"a", "b", "c"}, {}, 1},
        {"filled from empty", {}, {"a", "b"}, 1},
        {"narrowed", {"a", "b", "c", "d"}, {"a", "c"}, 1},
        {"widened back", {"a", "c"}, {"a", "b", "c", "d"}, 1},
        {"grown at the end", {"a", "b"}, {"a", "b", "c"}, 1},
        {"shortened at the end", {"a", "b", "c"}, {"a"}, 1},
        {"all different", {"a", "b"}, {"x", "y", "z"}, 1},
    };
    for (const auto& change : table) {
        SCOPED_TRACE(change.name);
        LibraryListModel model;
        model.set(entries(change.from));
        Follower follower{&model, change.from};
        const gulong handler =
            g_signal_connect(model.model(), "items-changed", G_CALLBACK(&Follower::changed), &follower);
        EXPECT_EQ(model.set(entries(change.to)), change.signals > 0);
        g_signal_handler_disconnect(model.model(), handler);
        EXPECT_EQ(follower.changes, change.signals);
        EXPECT_EQ(follower.titles, change.to);
        EXPECT_EQ(titlesOf(model), change.to);
        EXPECT_EQ(g_list_model_get_n_items(model.model()), change.to.size());
    }
}

TEST(LibraryListModel, OnePlaceKeepsOneItemThroughChanges) {
    // A view keeps the row of an item that comes back after a change, so the
    // item at a place must stay the same object while the entries change.
    LibraryListModel model;
    model.set(entries({"a", "b", "c"}));
    GObject* first = G_OBJECT(g_list_model_get_item(model.model(), 0));
    GObject* third = G_OBJECT(g_list_model_get_item(model.model(), 2));
    model.set(entries({"x"}));
    EXPECT_EQ(g_list_model_get_item(model.model(), 2), nullptr);
    model.set(entries({"p", "q", "r", "s"}));
    GObject* firstAgain = G_OBJECT(g_list_model_get_item(model.model(), 0));
    GObject* thirdAgain = G_OBJECT(g_list_model_get_item(model.model(), 2));
    EXPECT_EQ(firstAgain, first);
    EXPECT_EQ(thirdAgain, third);
    EXPECT_EQ(LibraryListModel::positionOf(thirdAgain), 2u);
    EXPECT_EQ(model.entries()[*LibraryListModel::positionOf(thirdAgain)].title, "r");
    EXPECT_FALSE(LibraryListModel::positionOf(model.model()));
    for (GObject* item : {first, third, firstAgain, thirdAgain})
        g_object_unref(item);
}

struct KeptChange {
    const char* name;
    std::vector<std::string> from;
    std::size_t fromKept;
    std::vector<std::string> to;
    std::size_t toKept;
    // The places the view holds after, "" for blank ones.
    std::vector<std::string> places;
    // The places told as removed and added; none for no change.
    guint told;
};

TEST(LibraryListModel, KeptPlacesStayAsBlanksBehindTheEntries) {
    const std::vector<KeptChange> table = {
        {"narrowed: the places behind stay, blank", {"a", "b", "c", "d"}, 0, {"a", "c"}, 4,
         {"a", "c", "", ""}, 6},
        {"widened back over the blanks", {"a", "c"}, 4, {"a", "b", "c", "d", "e"}, 4,
         {"a", "b", "c", "d", "e"}, 3 + 4},
        {"blanks past both lists are not told", {"a", "b"}, 6, {"a", "x"}, 6,
         {"a", "x", "", "", "", ""}, 2},
        {"emptied: all places blank", {"a", "b", "c"}, 3, {}, 3, {"", "", ""}, 6},
        {"same entries, same places: nothing told", {"a"}, 3, {"a"}, 3, {"a", "", ""}, 0},
        {"same entries, more places: only the new ones", {"a"}, 2, {"a"}, 4, {"a", "", "", ""}, 1 + 3},
        {"fewer kept than entries: no blank", {"a"}, 2, {"a", "b", "c"}, 1, {"a", "b", "c"}, 1 + 2},
    };
    for (const auto& change : table) {
        SCOPED_TRACE(change.name);
        LibraryListModel model;
        model.set(entries(change.from), change.fromKept);
        std::vector<std::string> before = change.from;
        before.resize(std::max(change.from.size(), change.fromKept));
        Follower follower{&model, before};
        const gulong handler =
            g_signal_connect(model.model(), "items-changed", G_CALLBACK(&Follower::changed), &follower);
        EXPECT_EQ(model.set(entries(change.to), change.toKept), change.told > 0);
        g_signal_handler_disconnect(model.model(), handler);
        EXPECT_EQ(follower.titles, change.places);
        EXPECT_EQ(follower.told, change.told);
        EXPECT_EQ(titlesOf(model), change.to) << "the entries hold no blank";
        EXPECT_EQ(model.places(), change.places.size());
        EXPECT_EQ(g_list_model_get_n_items(model.model()), change.places.size());
        // A blank place's item is past the entries.
        for (guint i = static_cast<guint>(change.to.size()); i < model.places(); ++i) {
            GObject* item = G_OBJECT(g_list_model_get_item(model.model(), i));
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(LibraryListModel::positionOf(item), i);
            g_object_unref(item);
        }
        EXPECT_EQ(g_list_model_get_item(model.model(), model.places()), nullptr);
    }
}

namespace {

// Entries from a short notation: "#x" a day heading x, anything else a row.
std::vector<LibraryEntry> withDays(const std::vector<std::string>& names) {
    std::vector<LibraryEntry> list;
    for (const auto& name : names)
        if (name.rfind('#', 0) == 0)
            list.push_back({LibraryEntry::Kind::day, name.substr(1), {}, {}, {}, {}});
        else
            list.push_back({LibraryEntry::Kind::visit, {}, {}, {}, name, {}});
    return list;
}

// What each place shows, as "heading/row", "" for what it lacks.
std::vector<std::string> placesOf(const LibraryListModel& model) {
    std::vector<std::string> shown;
    for (unsigned place = 0; place < model.places(); ++place) {
        const LibraryEntry* heading = model.heading(place);
        const LibraryEntry* row = model.row(place);
        shown.push_back((heading ? heading->label : "") + "/" + (row ? row->title : ""));
    }
    return shown;
}

struct DayChange {
    const char* name;
    std::vector<std::string> from;
    std::vector<std::string> to;
    std::vector<std::string> places;
    // The first place told as changed; none for no change.
    std::optional<guint> firstChanged;
};

}  // namespace

// A day's heading shares its place with the day's first row, so that each
// place is one row to the keyboard; a change tells the view of the places
// from the first one whose heading or row differs.
TEST(LibraryListModel, ADaysHeadingSharesThePlaceOfItsFirstRow) {
    const std::vector<DayChange> table = {
        {"two days", {}, {"#Today", "a", "b", "#Monday", "c"}, {"Today/a", "/b", "Monday/c"}, 0u},
        {"same list: nothing told", {"#Today", "a", "b"}, {"#Today", "a", "b"}, {"Today/a", "/b"}, std::nullopt},
        {"a row added to the first day", {"#Today", "a"}, {"#Today", "x", "a"}, {"Today/x", "/a"}, 0u},
        {"a day added at the end", {"#Today", "a"}, {"#Today", "a", "#Monday", "b"}, {"Today/a", "Monday/b"}, 1u},
        {"the second day's first row went", {"#Today", "a", "#Monday", "b", "c"}, {"#Today", "a", "#Monday", "c"},
         {"Today/a", "Monday/c"}, 1u},
        {"a heading with no row keeps a place", {"a"}, {"a", "#Monday"}, {"/a", "Monday/"}, 1u},
        {"no heading: a place per row", {}, {"a", "b"}, {"/a", "/b"}, 0u},
    };
    for (const auto& change : table) {
        SCOPED_TRACE(change.name);
        LibraryListModel model;
        model.set(withDays(change.from));
        std::optional<guint> first;
        const gulong handler = g_signal_connect(
            model.model(), "items-changed",
            G_CALLBACK(+[](GListModel*, guint position, guint, guint, gpointer data) {
                auto* at = static_cast<std::optional<guint>*>(data);
                *at = std::min(position, at->value_or(position));
            }),
            &first);
        EXPECT_EQ(model.set(withDays(change.to)), change.firstChanged.has_value());
        g_signal_handler_disconnect(model.model(), handler);
        EXPECT_EQ(first, change.firstChanged);
        EXPECT_EQ(placesOf(model), change.places);
        EXPECT_EQ(g_list_model_get_n_items(model.model()), change.places.size());
        EXPECT_EQ(model.entries(), withDays(change.to)) << "the entries keep their headings";
    }
}
