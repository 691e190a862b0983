#include "kit/AccessibleName.h"

#include <gtk/gtk.h>

namespace orvo::AccessibleName {

namespace {

// The name given on purpose, which the rule reads for a menu button's inner
// button and never overrides; and the one the rule gave, to skip repeats.
constexpr const char* givenKey = "orvo-accessible-name";
constexpr const char* ruleKey = "orvo-accessible-rule-name";
// Set once a label or control tells the rule of its changes.
constexpr const char* watchedKey = "orvo-accessible-watched";
// Set while the rule hides a widget that shows nothing to read: a symbol
// nobody named, a label with no text.
constexpr const char* blankKey = "orvo-accessible-blank";

bool isControl(GtkWidget* widget) {
    switch (gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(widget))) {
        case GTK_ACCESSIBLE_ROLE_BUTTON:
        case GTK_ACCESSIBLE_ROLE_LINK:
        case GTK_ACCESSIBLE_ROLE_MENU_ITEM:
        case GTK_ACCESSIBLE_ROLE_MENU_ITEM_CHECKBOX:
        case GTK_ACCESSIBLE_ROLE_MENU_ITEM_RADIO:
        case GTK_ACCESSIBLE_ROLE_TAB:
        case GTK_ACCESSIBLE_ROLE_CHECKBOX:
        case GTK_ACCESSIBLE_ROLE_RADIO:
        case GTK_ACCESSIBLE_ROLE_SWITCH:
            return true;
        default:
            return false;
    }
}

bool isField(GtkWidget* widget) {
    const auto role = gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(widget));
    return role == GTK_ACCESSIBLE_ROLE_TEXT_BOX || role == GTK_ACCESSIBLE_ROLE_SEARCH_BOX;
}

// GTK names a button or check button made with a label after that label
// itself; a name from the rule would only repeat it.
bool namedByGtk(GtkWidget* widget) {
    if (GTK_IS_BUTTON(widget)) {
        const char* label = gtk_button_get_label(GTK_BUTTON(widget));
        return label && *label && GTK_IS_LABEL(gtk_button_get_child(GTK_BUTTON(widget)));
    }
    if (GTK_IS_CHECK_BUTTON(widget)) {
        const char* label = gtk_check_button_get_label(GTK_CHECK_BUTTON(widget));
        return label && *label;
    }
    return false;
}

const char* given(GtkWidget* widget) {
    return static_cast<const char*>(g_object_get_data(G_OBJECT(widget), givenKey));
}

void collectLabels(GtkWidget* widget, GtkWidget* control, std::string& text) {
    if (!gtk_widget_get_visible(widget) || !gtk_widget_get_child_visible(widget))
        return;
    if (widget != control && (GTK_IS_NATIVE(widget) || isControl(widget)))
        return;
    if (GTK_IS_LABEL(widget)) {
        const char* shown = gtk_label_get_text(GTK_LABEL(widget));
        if (shown && *shown) {
            if (!text.empty())
                text += ' ';
            text += shown;
        }
        return;
    }
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        collectLabels(child, control, text);
}

std::string tooltipOf(GtkWidget* widget) {
    if (const char* tip = gtk_widget_get_tooltip_text(widget); tip && *tip)
        return tip;
    // A menu button's own button takes the focus; what names it is the
    // menu button's name or tooltip.
    GtkWidget* parent = gtk_widget_get_parent(widget);
    if (parent && GTK_IS_MENU_BUTTON(parent)) {
        if (const char* name = given(parent); name && *name)
            return name;
        if (const char* tip = gtk_widget_get_tooltip_text(parent); tip && *tip)
            return tip;
    }
    return {};
}

std::string placeholderOf(GtkWidget* widget) {
    if (!g_object_class_find_property(G_OBJECT_GET_CLASS(widget), "placeholder-text"))
        return {};
    gchar* text = nullptr;
    g_object_get(widget, "placeholder-text", &text, nullptr);
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

bool isList(GtkWidget* widget) {
    return gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(widget)) == GTK_ACCESSIBLE_ROLE_LIST;
}

// A list's item, a row of a list box or list view: read out as the keys
// reach it or a reader walks the list.
bool isItem(GtkWidget* widget) {
    return gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(widget)) == GTK_ACCESSIBLE_ROLE_LIST_ITEM;
}

// A scroll area takes the keys itself when nothing in it can (to scroll by
// keys), and reports itself focusable all the same.
bool isScrollArea(GtkWidget* widget) {
    return (GTK_IS_SCROLLED_WINDOW(widget) || GTK_IS_VIEWPORT(widget)) && gtk_widget_get_focusable(widget);
}

// What a reader says for a control or a list: the name given it, or the one
// the rule gave it.
const char* nameOf(GtkWidget* widget) {
    if (const char* name = given(widget); name && *name)
        return name;
    if (const char* name = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), ruleKey)); name && *name)
        return name;
    if (GTK_IS_BUTTON(widget) && namedByGtk(widget))
        return gtk_button_get_label(GTK_BUTTON(widget));
    return nullptr;
}

bool shown(GtkWidget* widget) {
    return gtk_widget_get_visible(widget) && gtk_widget_get_child_visible(widget);
}

// What a list's item shows, in order: its labels' text and the names of
// the controls in it (a row that is one button reads as that button).
void collectItemText(GtkWidget* widget, std::string& text) {
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (!shown(child) || GTK_IS_NATIVE(child))
            continue;
        const char* piece = nullptr;
        if (isControl(child) || isField(child))
            piece = nameOf(child);
        else if (GTK_IS_LABEL(child))
            piece = gtk_label_get_text(GTK_LABEL(child));
        else {
            collectItemText(child, text);
            continue;
        }
        // A text shown twice (a row's title that its own label repeats) is
        // read once.
        if (!piece || !*piece || text == piece || text.ends_with(std::string(", ") + piece))
            continue;
        if (!text.empty())
            text += ", ";
        text += piece;
    }
}

// What a scroll area shows first: the list it holds, a part named on
// purpose, or else the first text it shows outside its controls (its
// heading).
std::string firstShown(GtkWidget* widget) {
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (!shown(child) || GTK_IS_NATIVE(child) || isControl(child) || isField(child))
            continue;
        if (const char* name = given(child); name && *name)
            return name;
        if (isList(child) || isItem(child))
            if (const char* name = nameOf(child))
                return name;
        if (GTK_IS_LABEL(child)) {
            if (const char* text = gtk_label_get_text(GTK_LABEL(child)); text && *text)
                return text;
            continue;
        }
        if (std::string found = firstShown(child); !found.empty())
            return found;
    }
    return {};
}

// A list of choices that a control opens (a combo row's popover) is named
// after that control: its given name, or the title it shows.
std::string ownerOf(GtkWidget* list) {
    for (GtkWidget* at = gtk_widget_get_parent(list); at && !GTK_IS_WINDOW(at); at = gtk_widget_get_parent(at)) {
        if (const char* name = given(at); name && *name)
            return name;
        if (!GTK_IS_NATIVE(at) && g_object_class_find_property(G_OBJECT_GET_CLASS(at), "title")) {
            gchar* title = nullptr;
            g_object_get(at, "title", &title, nullptr);
            std::string result = title ? title : "";
            g_free(title);
            if (!result.empty())
                return result;
        }
    }
    return {};
}

std::string computed(GtkWidget* widget) {
    if (isList(widget))
        return ownerOf(widget);
    if (isField(widget))
        return placeholderOf(widget);
    // A scroll area that shows only controls (a menu's) is named after
    // what opened it.
    if (isScrollArea(widget)) {
        const std::string shown = firstShown(widget);
        return shown.empty() ? ownerOf(widget) : shown;
    }
    std::string text;
    if (isItem(widget))
        collectItemText(widget, text);
    else
        collectLabels(widget, widget, text);
    return text.empty() ? tooltipOf(widget) : text;
}

void apply(GtkWidget* widget);

void watch(GtkWidget* widget, const char* signal) {
    if (g_object_get_data(G_OBJECT(widget), watchedKey))
        return;
    g_object_set_data(G_OBJECT(widget), watchedKey, GINT_TO_POINTER(1));
    g_signal_connect(widget, signal, G_CALLBACK(+[](GtkWidget* changed, GParamSpec*, gpointer) { apply(changed); }),
                     nullptr);
}

// Gives the widget its name. GTK 4.8 reads a name as the label given and
// then the names of the widgets it is labelled by, joined: a menu item or a
// row GTK labels by its own title, or a menu button's inner button labelled
// by the menu button, would read its name twice ("More More"). The name
// given here is the whole of it.
void label(GtkWidget* widget, const char* text) {
    gtk_accessible_reset_relation(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_RELATION_LABELLED_BY);
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, text, -1);
}

void name(GtkWidget* control) {
    if (given(control) || namedByGtk(control))
        return;
    const std::string text = computed(control);
    const char* before = static_cast<const char*>(g_object_get_data(G_OBJECT(control), ruleKey));
    if (text.empty() || (before && text == before))
        return;
    g_object_set_data_full(G_OBJECT(control), ruleKey, g_strdup(text.c_str()), g_free);
    label(control, text.c_str());
}

// GTK 4.8 reads a widget nobody named by its type ("gtkmm__GtkImage",
// "GtkPopoverMenu"). A symbol nobody named is decoration, as is a label
// while it shows no text: a reader skips both. A container, a popover or a
// scroll bar says nothing of itself: its name is empty, and a reader reads
// only its role and what it holds.
bool namedByType(GtkWidget* widget) {
    switch (gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(widget))) {
        case GTK_ACCESSIBLE_ROLE_WIDGET:
        case GTK_ACCESSIBLE_ROLE_GRID:
        case GTK_ACCESSIBLE_ROLE_GRID_CELL:
        case GTK_ACCESSIBLE_ROLE_MENU:
        case GTK_ACCESSIBLE_ROLE_SCROLLBAR:
            return true;
        default:
            return false;
    }
}

// Hides a widget from readers while it is blank, and shows it again after;
// a widget hidden on purpose stays hidden.
void hideWhileBlank(GtkWidget* widget, bool blank) {
    if (blank == static_cast<bool>(g_object_get_data(G_OBJECT(widget), blankKey)))
        return;
    g_object_set_data(G_OBJECT(widget), blankKey, GINT_TO_POINTER(blank));
    gtk_accessible_update_state(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_STATE_HIDDEN, blank, -1);
}

void unnamed(GtkWidget* widget) {
    if (given(widget))
        return;
    if (GTK_IS_IMAGE(widget)) {
        hideWhileBlank(widget, true);
        return;
    }
    if (GTK_IS_LABEL(widget)) {
        const char* text = gtk_label_get_text(GTK_LABEL(widget));
        hideWhileBlank(widget, !text || !*text);
        return;
    }
    if (namedByType(widget) && !g_object_get_data(G_OBJECT(widget), ruleKey)) {
        g_object_set_data_full(G_OBJECT(widget), ruleKey, g_strdup(""), g_free);
        gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, "", -1);
    }
}

// What a widget holds that does not show with it (a scroll bar not needed
// yet, a page of a stack) is still in the tree readers walk; it is quieted
// as it is, and named as it shows.
void unnamedWithin(GtkWidget* widget) {
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (gtk_widget_get_mapped(child) || GTK_IS_NATIVE(child))
            continue;
        unnamed(child);
        unnamedWithin(child);
    }
}

// The items and scroll areas around a widget whose text or name changed
// are read after what they hold. A scroll area looks through its content
// for what it shows first, so the many labels and controls that show in it
// name it only while it has no name; a name given on purpose, to its list
// or a part of it, always names it afresh.
void nameHolders(GtkWidget* widget, bool given = false) {
    for (GtkWidget* at = gtk_widget_get_parent(widget); at && !GTK_IS_NATIVE(at); at = gtk_widget_get_parent(at))
        if (isItem(at) || (isScrollArea(at) && (given || !g_object_get_data(G_OBJECT(at), ruleKey))))
            name(at);
}

// A widget that shows or changes: a control or field names itself, a label
// names the control it stands in; either names the items and scroll areas
// that hold it.
void apply(GtkWidget* widget) {
    if (isList(widget) || isItem(widget) || isScrollArea(widget)) {
        name(widget);
        nameHolders(widget);
        return;
    }
    if (isControl(widget) || isField(widget)) {
        watch(widget, isField(widget) ? "notify::placeholder-text" : "notify::tooltip-text");
        name(widget);
        nameHolders(widget);
        return;
    }
    unnamed(widget);
    if (!GTK_IS_LABEL(widget))
        return;
    watch(widget, "notify::label");
    for (GtkWidget* at = gtk_widget_get_parent(widget); at && !GTK_IS_NATIVE(at); at = gtk_widget_get_parent(at))
        if (isControl(at)) {
            name(at);
            break;
        }
    nameHolders(widget);
}

gboolean onMap(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
    if (count > 0 && G_VALUE_HOLDS_OBJECT(&values[0]))
        if (auto* widget = g_value_get_object(&values[0]); widget && GTK_IS_WIDGET(widget)) {
            apply(GTK_WIDGET(widget));
            unnamedWithin(GTK_WIDGET(widget));
        }
    return TRUE;
}

void mark(GtkWidget* widget, const std::string& name) {
    g_object_set_data_full(G_OBJECT(widget), givenKey, g_strdup(name.c_str()), g_free);
}

void mark(Gtk::Widget& widget, const std::string& name) {
    mark(widget.gobj(), name);
}

}  // namespace

void set(Gtk::Widget& widget, const std::string& name) {
    set(widget.gobj(), name);
}

void set(GtkWidget* widget, const std::string& name) {
    mark(widget, name);
    hideWhileBlank(widget, false);
    label(widget, name.c_str());
    nameHolders(widget, true);
}

void set(Gtk::Widget& widget, const std::string& name, const std::string& description) {
    mark(widget, name);
    label(widget.gobj(), name.c_str());
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                   description.c_str(), -1);
    nameHolders(widget.gobj(), true);
}

void labelledBy(Gtk::Widget& widget, Gtk::Widget& first, Gtk::Widget* second) {
    mark(widget, "");
    // The list of labels ends at the first null.
    if (second)
        gtk_accessible_update_relation(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_RELATION_LABELLED_BY,
                                       first.gobj(), second->gobj(), nullptr, -1);
    else
        gtk_accessible_update_relation(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_RELATION_LABELLED_BY,
                                       first.gobj(), nullptr, -1);
}

void refresh(GtkWidget* widget) {
    apply(widget);
}

void install() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // Every widget passes "map" as it shows, its labels after it; a hook
    // sees them all without each view having to ask.
    g_type_class_ref(GTK_TYPE_WIDGET);
    const guint map = g_signal_lookup("map", GTK_TYPE_WIDGET);
    g_signal_add_emission_hook(map, 0, onMap, nullptr, nullptr);
}

std::string fromContent(Gtk::Widget& widget) {
    return computed(widget.gobj());
}

}  // namespace orvo::AccessibleName
