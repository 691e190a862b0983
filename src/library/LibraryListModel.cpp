#include "library/LibraryListModel.h"

#include <algorithm>
#include <utility>

namespace {

// An item of the list: only its position. There is one item per position,
// made when the view first asks for it and handed out again after any change:
// a list view that is told of a change keeps the rows whose items come back,
// so with the same item at the same place it binds the new entry to the row
// it has instead of building another.
struct OrvoLibraryItem {
    GObject parent;
    guint position;
};
struct OrvoLibraryItemClass {
    GObjectClass parent;
};

G_DEFINE_TYPE(OrvoLibraryItem, orvo_library_item, G_TYPE_OBJECT)

void orvo_library_item_init(OrvoLibraryItem*) {}
void orvo_library_item_class_init(OrvoLibraryItemClass*) {}

// The list: the entries, owned by the object, so the model stays whole for a
// view that holds it longer than the library does.
struct OrvoLibraryList {
    GObject parent;
    std::vector<orvo::LibraryEntry>* entries;
    // Where each place's entries start: a heading and the row it heads
    // share one.
    std::vector<std::size_t>* starts;
    // The places the list has: its rows, then blank places up to the least
    // number it was asked to keep.
    guint places;
    // The items handed out, by position; null where none was asked for.
    std::vector<OrvoLibraryItem*>* items;
};
struct OrvoLibraryListClass {
    GObjectClass parent;
};

void orvo_library_list_model_init(GListModelInterface* iface);

G_DEFINE_TYPE_WITH_CODE(OrvoLibraryList,
                        orvo_library_list,
                        G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_LIST_MODEL, orvo_library_list_model_init))

void orvo_library_list_init(OrvoLibraryList* self) {
    self->entries = new std::vector<orvo::LibraryEntry>();
    self->starts = new std::vector<std::size_t>();
    self->items = new std::vector<OrvoLibraryItem*>();
    self->places = 0;
}

void orvo_library_list_finalize(GObject* object) {
    auto* self = reinterpret_cast<OrvoLibraryList*>(object);
    for (OrvoLibraryItem* item : *self->items)
        if (item)
            g_object_unref(item);
    delete self->items;
    delete self->entries;
    delete self->starts;
    G_OBJECT_CLASS(orvo_library_list_parent_class)->finalize(object);
}

void orvo_library_list_class_init(OrvoLibraryListClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = orvo_library_list_finalize;
}

GType itemType(GListModel*) {
    return orvo_library_item_get_type();
}

guint itemCount(GListModel* list) {
    return reinterpret_cast<OrvoLibraryList*>(list)->places;
}

gpointer item(GListModel* list, guint position) {
    if (position >= itemCount(list))
        return nullptr;
    auto& items = *reinterpret_cast<OrvoLibraryList*>(list)->items;
    if (items.size() <= position)
        items.resize(position + 1, nullptr);
    if (!items[position]) {
        items[position] = static_cast<OrvoLibraryItem*>(g_object_new(orvo_library_item_get_type(), nullptr));
        items[position]->position = position;
    }
    return g_object_ref(items[position]);
}

void orvo_library_list_model_init(GListModelInterface* iface) {
    iface->get_item_type = itemType;
    iface->get_n_items = itemCount;
    iface->get_item = item;
}

// The first entry of each place: a day heading joins the row after it.
std::vector<std::size_t> placeStarts(const std::vector<orvo::LibraryEntry>& entries) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        starts.push_back(i);
        if (!entries[i].isRow() && i + 1 < entries.size() && entries[i + 1].isRow())
            ++i;
    }
    return starts;
}

}  // namespace

namespace orvo {

LibraryListModel::LibraryListModel()
    : model_(G_LIST_MODEL(g_object_new(orvo_library_list_get_type(), nullptr))) {}

LibraryListModel::~LibraryListModel() {
    g_object_unref(model_);
}

const std::vector<LibraryEntry>& LibraryListModel::entries() const {
    return *reinterpret_cast<OrvoLibraryList*>(model_)->entries;
}

bool LibraryListModel::set(std::vector<LibraryEntry> entries, std::size_t keptPlaces) {
    auto* list = reinterpret_cast<OrvoLibraryList*>(model_);
    auto& held = *list->entries;
    auto& heldStarts = *list->starts;
    std::vector<std::size_t> starts = placeStarts(entries);
    const std::size_t oldPlaces = list->places;
    const std::size_t newPlaces = std::max(starts.size(), keptPlaces);
    // Only the places from the first one that differs on are told as
    // changed; the rows before it stay as they are, and so do the blank
    // places at the end that stay blank. A place is the same when it holds
    // the same entries, all of them before the first entry that differs.
    const std::size_t sameEntries = static_cast<std::size_t>(
        std::mismatch(held.begin(), held.end(), entries.begin(), entries.end()).first - held.begin());
    const auto endOf = [](const std::vector<std::size_t>& at, std::size_t place, std::size_t count) {
        return place + 1 < at.size() ? at[place + 1] : count;
    };
    std::size_t common = 0;
    while (common < heldStarts.size() && common < starts.size() && heldStarts[common] == starts[common] &&
           endOf(heldStarts, common, held.size()) == endOf(starts, common, entries.size()) &&
           endOf(starts, common, entries.size()) <= sameEntries)
        ++common;
    if (common == heldStarts.size() && common == starts.size() && oldPlaces == newPlaces)
        return false;
    const bool samePlaces = oldPlaces == newPlaces;
    const std::size_t oldEnd = samePlaces ? std::max(heldStarts.size(), starts.size()) : oldPlaces;
    const std::size_t newEnd = samePlaces ? oldEnd : newPlaces;
    const auto removed = static_cast<guint>(oldEnd - common);
    const auto added = static_cast<guint>(newEnd - common);
    held = std::move(entries);
    heldStarts = std::move(starts);
    list->places = static_cast<guint>(newPlaces);
    g_list_model_items_changed(model_, static_cast<guint>(common), removed, added);
    return true;
}

unsigned LibraryListModel::places() const {
    return reinterpret_cast<OrvoLibraryList*>(model_)->places;
}

const LibraryEntry* LibraryListModel::heading(unsigned place) const {
    const auto* list = reinterpret_cast<OrvoLibraryList*>(model_);
    if (place >= list->starts->size())
        return nullptr;
    const LibraryEntry& first = (*list->entries)[(*list->starts)[place]];
    return first.isRow() ? nullptr : &first;
}

const LibraryEntry* LibraryListModel::row(unsigned place) const {
    const auto* list = reinterpret_cast<OrvoLibraryList*>(model_);
    if (place >= list->starts->size())
        return nullptr;
    const std::size_t start = (*list->starts)[place];
    const auto& entries = *list->entries;
    if (entries[start].isRow())
        return &entries[start];
    return start + 1 < entries.size() && entries[start + 1].isRow() ? &entries[start + 1] : nullptr;
}

std::optional<unsigned> LibraryListModel::positionOf(gpointer item) {
    if (!item || !G_TYPE_CHECK_INSTANCE_TYPE(item, orvo_library_item_get_type()))
        return std::nullopt;
    return static_cast<OrvoLibraryItem*>(item)->position;
}

}  // namespace orvo
