#include "library/LibraryList.h"

#include "kit/DeskStyle.h"

namespace orvo {
namespace {

const char* const sheet = R"(
listview.library-list { background: none; color: @desk_ink; }
listview.library-list > row { padding: 0 0 2px 0; background: none; outline: none; }
listview.library-list > row:hover, listview.library-list > row:selected { background: none; }
.library-day { font-family: monospace; font-size: 10px; font-weight: 500; letter-spacing: 1px;
  color: @desk_muted; padding: 12px 10px 4px 10px; }
.library-empty { font-size: 14px; color: @desk_muted; padding: 10px; }
)";

constexpr const char* cellKey = "orvo-library-cell";

}  // namespace

LibraryList::LibraryList(LibraryRow::Actions actions)
    : Gtk::Box(Gtk::Orientation::VERTICAL), actions_(std::move(actions)) {
    DeskStyle::addSheet("library-list", sheet);
    set_hexpand(true);
    set_vexpand(true);

    empty_.add_css_class("library-empty");
    empty_.set_xalign(0);
    empty_.set_wrap(true);
    empty_.set_visible(false);
    append(empty_);

    auto factory = Gtk::SignalListItemFactory::create();
    g_signal_connect(factory->gobj(), "setup", G_CALLBACK(&LibraryList::setUp), this);
    g_signal_connect(factory->gobj(), "bind", G_CALLBACK(&LibraryList::bind), this);
    g_signal_connect(factory->gobj(), "unbind", G_CALLBACK(&LibraryList::unbind), this);
    g_signal_connect(factory->gobj(), "teardown", G_CALLBACK(&LibraryList::tearDown), this);
    auto selection = Gtk::NoSelection::create(Glib::wrap(model_.model(), true));
    list_ = Gtk::make_managed<Gtk::ListView>(selection, factory);
    list_->add_css_class("library-list");
    scroller_.set_child(*list_);
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_overlay_scrolling(false);
    scroller_.set_vexpand(true);
    scroller_.set_visible(false);
    append(scroller_);
    attachMenu();
}

LibraryList::~LibraryList() {
    // The rows go with the list view; they must not be looked up after.
    scroller_.unset_child();
    rows_.clear();
    for (Cell* cell : spareCells_) {
        g_object_unref(cell->box->gobj());
        delete cell;
    }
}

const std::vector<LibraryEntry>& LibraryList::entries() const {
    static const std::vector<LibraryEntry> none;
    return listEmpty_ ? none : model_.entries();
}

bool LibraryList::show(std::vector<LibraryEntry> entries, std::string_view emptyText) {
    empty_.set_text(Glib::ustring(emptyText.data(), emptyText.size()));
    const bool wasEmpty = listEmpty_;
    listEmpty_ = entries.empty();
    empty_.set_visible(listEmpty_);
    scroller_.set_visible(!listEmpty_);
    if (listEmpty_)
        return !wasEmpty;
    return model_.set(std::move(entries)) || wasEmpty;
}

void LibraryList::scrollToTop() {
    scroller_.get_vadjustment()->set_value(0);
}

LibraryRow* LibraryList::rowShowing(const Uuid& id) const {
    if (listEmpty_)
        return nullptr;
    for (LibraryRow* row : rows_)
        if (row->entry() && row->entry()->id == id && row->get_parent() && row->get_visible() &&
            row->get_parent()->get_visible())
            return row;
    return nullptr;
}

ContextPopover* LibraryList::menu() {
    return ContextPopover::find(*this, menuPrefix);
}

void LibraryList::attachMenu() {
    // Before the menu's own gesture sees a secondary press, note which row
    // it is on; a press elsewhere (a day header) opens no menu.
    auto press = Gtk::GestureClick::create();
    press->set_button(GDK_BUTTON_SECONDARY);
    press->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    press->signal_pressed().connect([this](int, double x, double y) {
        menuEntry_.reset();
        for (Gtk::Widget* hit = pick(x, y); hit && hit != this; hit = hit->get_parent())
            if (auto* row = dynamic_cast<LibraryRow*>(hit)) {
                menuEntry_ = row->entry();
                break;
            }
    });
    add_controller(press);

    ContextPopover::attach(*this, menuPrefix, [this](ContextPopover::Actions& actions) {
        if (!menuEntry_)
            return Glib::RefPtr<Gio::MenuModel>();
        // The actions run after the menu has closed; each keeps the entry
        // of this opening.
        const LibraryEntry shown = *menuEntry_;
        const LibraryRow::Actions* handlers = &actions_;
        const std::string prefix = std::string(menuPrefix) + ".";
        auto menu = Gio::Menu::create();
        actions.add("open-in-new-tab", true, [handlers, shown] { handlers->openInNewTab(shown); });
        menu->append("Open in New Tab", prefix + "open-in-new-tab");
        actions.add("copy-link", true, [handlers, shown] { handlers->copyLink(shown); });
        menu->append("Copy Link", prefix + "copy-link");
        const char* deletion = shown.kind == LibraryEntry::Kind::visit      ? "Delete from History"
                               : shown.kind == LibraryEntry::Kind::bookmark ? "Delete Bookmark"
                                                                            : nullptr;
        if (deletion) {
            actions.add("delete", true, [handlers, shown] { handlers->remove(shown); });
            menu->append(deletion, prefix + "delete");
        }
        return Glib::RefPtr<Gio::MenuModel>(menu);
    });
}

LibraryList::Cell* LibraryList::takeCell() {
    if (!spareCells_.empty()) {
        Cell* cell = spareCells_.back();
        spareCells_.pop_back();
        return cell;
    }
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    auto* header = Gtk::make_managed<Gtk::Label>();
    header->add_css_class("library-day");
    header->set_xalign(0);
    box->append(*header);
    auto* row = Gtk::make_managed<LibraryRow>(actions_);
    box->append(*row);
    // The list's own reference: the box outlives its place in the list view.
    g_object_ref(box->gobj());
    return new Cell{box, header, row};
}

void LibraryList::setUp(GtkSignalListItemFactory*, GtkListItem* item, gpointer data) {
    auto* self = static_cast<LibraryList*>(data);
    Cell* cell = self->takeCell();
    self->rows_.insert(cell->row);
    gtk_list_item_set_child(item, GTK_WIDGET(cell->box->gobj()));
    gtk_list_item_set_activatable(item, false);
    gtk_list_item_set_selectable(item, false);
    g_object_set_data(G_OBJECT(item), cellKey, cell);
}

void LibraryList::bind(GtkSignalListItemFactory*, GtkListItem* item, gpointer data) {
    auto* self = static_cast<LibraryList*>(data);
    auto* cell = static_cast<Cell*>(g_object_get_data(G_OBJECT(item), cellKey));
    const auto position = LibraryListModel::positionOf(gtk_list_item_get_item(item));
    const auto& entries = self->model_.entries();
    if (!cell || !position || *position >= entries.size())
        return;
    const LibraryEntry& entry = entries[*position];
    const bool isHeader = entry.kind == LibraryEntry::Kind::day;
    cell->header->set_visible(isHeader);
    cell->row->set_visible(!isHeader);
    if (isHeader) {
        gchar* upper = g_utf8_strup(entry.label.c_str(), -1);
        cell->header->set_text(upper ? upper : entry.label);
        g_free(upper);
    } else {
        cell->row->bind(entry);
    }
}

void LibraryList::unbind(GtkSignalListItemFactory*, GtkListItem* item, gpointer) {
    if (auto* cell = static_cast<Cell*>(g_object_get_data(G_OBJECT(item), cellKey)))
        cell->row->unbind();
}

void LibraryList::tearDown(GtkSignalListItemFactory*, GtkListItem* item, gpointer data) {
    auto* self = static_cast<LibraryList*>(data);
    auto* cell = static_cast<Cell*>(g_object_steal_data(G_OBJECT(item), cellKey));
    if (!cell)
        return;
    self->rows_.erase(cell->row);
    gtk_list_item_set_child(item, nullptr);
    self->spareCells_.push_back(cell);
}

}  // namespace orvo
