#include "library/LibraryListModel.h"

#include <utility>

namespace {

// An item of the list: only its position.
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
}

void orvo_library_list_finalize(GObject* object) {
    delete reinterpret_cast<OrvoLibraryList*>(object)->entries;
    G_OBJECT_CLASS(orvo_library_list_parent_class)->finalize(object);
}

void orvo_library_list_class_init(OrvoLibraryListClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = orvo_library_list_finalize;
}

GType itemType(GListModel*) {
    return orvo_library_item_get_type();
}

guint itemCount(GListModel* list) {
    return static_cast<guint>(reinterpret_cast<OrvoLibraryList*>(list)->entries->size());
}

gpointer item(GListModel* list, guint position) {
    if (position >= itemCount(list))
        return nullptr;
    auto* made = static_cast<OrvoLibraryItem*>(g_object_new(orvo_library_item_get_type(), nullptr));
    made->position = position;
    return made;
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

bool LibraryListModel::set(std::vector<LibraryEntry> entries) {
    auto& held = *reinterpret_cast<OrvoLibraryList*>(model_)->entries;
    if (held == entries)
        return false;
    // Told as a removal and then an addition: a list view told of both in
    // one change looks up every added item among the rows it had, which
    // makes an item for each position of a long list.
    const auto removed = static_cast<guint>(held.size());
    held.clear();
    if (removed > 0)
        g_list_model_items_changed(model_, 0, removed, 0);
    held = std::move(entries);
    if (!held.empty())
        g_list_model_items_changed(model_, 0, 0, static_cast<guint>(held.size()));
    return true;
}

std::optional<unsigned> LibraryListModel::positionOf(gpointer item) {
    if (!item || !G_TYPE_CHECK_INSTANCE_TYPE(item, orvo_library_item_get_type()))
        return std::nullopt;
    return static_cast<OrvoLibraryItem*>(item)->position;
}

}  // namespace orvo
