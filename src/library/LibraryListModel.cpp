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
    // The places the list has: its entries, then blank places up to the
    // least number it was asked to keep.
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
    const std::size_t oldPlaces = list->places;
    const std::size_t newPlaces = std::max(entries.size(), keptPlaces);
    // Only the places from the first entry that differs on are told as
    // changed; the rows before it stay as they are, and so do the blank
    // places at the end that stay blank.
    const std::size_t common = static_cast<std::size_t>(
        std::mismatch(held.begin(), held.end(), entries.begin(), entries.end()).first - held.begin());
    if (common == held.size() && common == entries.size() && oldPlaces == newPlaces)
        return false;
    const bool samePlaces = oldPlaces == newPlaces;
    const std::size_t oldEnd = samePlaces ? std::max(held.size(), entries.size()) : oldPlaces;
    const std::size_t newEnd = samePlaces ? oldEnd : newPlaces;
    const auto removed = static_cast<guint>(oldEnd - common);
    const auto added = static_cast<guint>(newEnd - common);
    held = std::move(entries);
    list->places = static_cast<guint>(newPlaces);
    g_list_model_items_changed(model_, static_cast<guint>(common), removed, added);
    return true;
}

unsigned LibraryListModel::places() const {
    return reinterpret_cast<OrvoLibraryList*>(model_)->places;
}

std::optional<unsigned> LibraryListModel::positionOf(gpointer item) {
    if (!item || !G_TYPE_CHECK_INSTANCE_TYPE(item, orvo_library_item_get_type()))
        return std::nullopt;
    return static_cast<OrvoLibraryItem*>(item)->position;
}

}  // namespace orvo
