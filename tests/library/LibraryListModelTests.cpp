#include <gtest/gtest.h>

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
// keeps its own: it holds the titles of the model's entries at the time of
// each change.
struct Follower {
    const LibraryListModel* model;
    std::vector<std::string> titles;
    int changes = 0;

    static void changed(GListModel*, guint position, guint removed, guint added, gpointer data) {
        auto* self = static_cast<Follower*>(data);
        ++self->changes;
        ASSERT_LE(position + removed, self->titles.size());
        self->titles.erase(self->titles.begin() + position, self->titles.begin() + position + removed);
        const auto& now = self->model->entries();
        for (guint i = 0; i < added; ++i)
            self->titles.insert(self->titles.begin() + position + i, now[position + i].title);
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
