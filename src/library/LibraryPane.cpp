#include "library/LibraryPane.h"

#include "kit/AccessibleName.h"
#include "kit/DeskStyle.h"

namespace orvo {
namespace {

const char* const sheet = R"(
listview.library-list { background: none; color: @desk_ink; }
listview.library-list > row { padding: 0; min-height: 0; background: none; outline: none; }
.library-cell { padding: 0 0 2px 0; }
listview.library-list > row:hover, listview.library-list > row:selected { background: none; }
.library-day { font-family: monospace; font-size: 10px; font-weight: 500; letter-spacing: 1px;
  color: @desk_muted; padding: 12px 10px 4px 10px; }
)";

constexpr const char* cellKey = "orvo-library-cell";

}  // namespace

LibraryPane::LibraryPane(const LibraryRow::Actions& actions) : actions_(actions) {
    DeskStyle::addSheet("library-pane", sheet);
    auto factory = Gtk::SignalListItemFactory::create();
    g_signal_connect(factory->gobj(), "setup", G_CALLBACK(&LibraryPane::setUp), this);
    g_signal_connect(factory->gobj(), "bind", G_CALLBACK(&LibraryPane::bind), this);
    g_signal_connect(factory->gobj(), "unbind", G_CALLBACK(&LibraryPane::unbind), this);
    g_signal_connect(factory->gobj(), "teardown", G_CALLBACK(&LibraryPane::tearDown), this);
    auto selection = Gtk::NoSelection::create(Glib::wrap(model_.model(), true));
    list_ = Gtk::make_managed<Gtk::ListView>(selection, factory);
    list_->add_css_class("library-list");
    set_child(*list_);
    set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    set_overlay_scrolling(false);
    set_hexpand(true);
    set_vexpand(true);
}

LibraryPane::~LibraryPane() {
    // The rows go with the list view; they must not be looked up after.
    unset_child();
    rows_.clear();
    for (Cell* cell : spareCells_) {
        g_object_unref(cell->box->gobj());
        delete cell;
    }
}

void LibraryPane::setName(const std::string& name) {
    AccessibleName::set(*list_, name);
}

void LibraryPane::scrollToTop() {
    get_vadjustment()->set_value(0);
}

LibraryRow* LibraryPane::rowShowing(const Uuid& id) const {
    for (LibraryRow* row : rows_)
        if (row->entry() && row->entry()->id == id && row->get_parent() && row->get_visible() &&
            row->get_parent()->get_visible())
            return row;
    return nullptr;
}

LibraryPane::Cell* LibraryPane::takeCell() {
    if (!spareCells_.empty()) {
        Cell* cell = spareCells_.back();
        spareCells_.pop_back();
        return cell;
    }
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    box->add_css_class("library-cell");
    auto* header = Gtk::make_managed<Gtk::Label>();
    header->add_css_class("library-day");
    header->set_xalign(0);
    box->append(*header);
    auto* row = Gtk::make_managed<LibraryRow>(actions_);
    box->append(*row);
    // The pane's own reference: the box outlives its place in the list view.
    g_object_ref(box->gobj());
    return new Cell{box, header, row};
}

void LibraryPane::setUp(GtkSignalListItemFactory*, GtkListItem* item, gpointer data) {
    auto* self = static_cast<LibraryPane*>(data);
    Cell* cell = self->takeCell();
    self->rows_.insert(cell->row);
    gtk_list_item_set_child(item, GTK_WIDGET(cell->box->gobj()));
    gtk_list_item_set_activatable(item, false);
    gtk_list_item_set_selectable(item, false);
    g_object_set_data(G_OBJECT(item), cellKey, cell);
}

void LibraryPane::bind(GtkSignalListItemFactory*, GtkListItem* item, gpointer data) {
    auto* self = static_cast<LibraryPane*>(data);
    auto* cell = static_cast<Cell*>(g_object_get_data(G_OBJECT(item), cellKey));
    const auto position = LibraryListModel::positionOf(gtk_list_item_get_item(item));
    if (!cell)
        return;
    const LibraryEntry* heading = position ? self->model_.heading(*position) : nullptr;
    const LibraryEntry* row = position ? self->model_.row(*position) : nullptr;
    // A blank place shows nothing, takes no height and no keyboard focus.
    const bool blank = !heading && !row;
    cell->box->set_visible(!blank);
    // The keys go to the row in a place, never to the place itself: one
    // stop of Tab per row.
    if (GtkWidget* place = gtk_widget_get_parent(GTK_WIDGET(cell->box->gobj()))) {
        gtk_widget_set_can_focus(place, !blank);
        gtk_widget_set_focusable(place, false);
        // Nor is a blank place read out as an item of the list.
        gtk_accessible_update_state(GTK_ACCESSIBLE(place), GTK_ACCESSIBLE_STATE_HIDDEN, blank, -1);
    }
    if (blank)
        return;
    cell->header->set_visible(heading != nullptr);
    if (heading) {
        gchar* upper = g_utf8_strup(heading->label.c_str(), -1);
        cell->header->set_text(upper ? upper : heading->label);
        g_free(upper);
    }
    cell->row->set_visible(row != nullptr);
    if (row)
        cell->row->bind(*row);
    // A pane that does not show (the search's, made ready behind the whole
    // list) binds its places unseen: each reads as its row all the same.
    if (GtkWidget* place = gtk_widget_get_parent(GTK_WIDGET(cell->box->gobj())))
        AccessibleName::refresh(place);
}

void LibraryPane::unbind(GtkSignalListItemFactory*, GtkListItem* item, gpointer) {
    if (auto* cell = static_cast<Cell*>(g_object_get_data(G_OBJECT(item), cellKey)))
        cell->row->unbind();
}

void LibraryPane::tearDown(GtkSignalListItemFactory*, GtkListItem* item, gpointer data) {
    auto* self = static_cast<LibraryPane*>(data);
    auto* cell = static_cast<Cell*>(g_object_steal_data(G_OBJECT(item), cellKey));
    if (!cell)
        return;
    self->rows_.erase(cell->row);
    gtk_list_item_set_child(item, nullptr);
    self->spareCells_.push_back(cell);
}

}  // namespace orvo
