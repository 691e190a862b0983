#include "kit/KeyReturn.h"

#include <glib.h>

#include "kit/PopoverSurface.h"

namespace orvo {
namespace {

const char* const keeperKey = "orvo-key-return";
const char* const popoverBackKey = "orvo-key-return-to";
const char* const popoverWatchedKey = "orvo-key-return-watched";
const char* const childKey = "orvo-key-return-child";

// A strong reference to an object, dropped with the holder.
template <class T>
struct Held {
    Held() = default;
    explicit Held(T* object) : object(object) {}
    Held(Held&& other) noexcept : object(other.object) { other.object = nullptr; }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    Held& operator=(Held&&) = delete;
    ~Held() {
        if (object)
            g_object_unref(object);
    }
    T* object = nullptr;
};

// A widget held weakly: the place the keys go back to must not keep a
// widget that the window has let go of.
class WeakWidget {
  public:
    explicit WeakWidget(GtkWidget* widget = nullptr) { g_weak_ref_init(&ref_, widget); }
    ~WeakWidget() { g_weak_ref_clear(&ref_); }
    WeakWidget(const WeakWidget&) = delete;
    WeakWidget& operator=(const WeakWidget&) = delete;

    void set(GtkWidget* widget) { g_weak_ref_set(&ref_, widget); }
    Held<GtkWidget> get() { return Held<GtkWidget>(static_cast<GtkWidget*>(g_weak_ref_get(&ref_))); }

  private:
    GWeakRef ref_;
};

GtkPopover* popoverAround(GtkWidget* widget) {
    for (; widget; widget = gtk_widget_get_parent(widget))
        if (GTK_IS_POPOVER(widget))
            return GTK_POPOVER(widget);
    return nullptr;
}

// What the rule knows of one window.
struct Keeper {
    // The last widget outside every popover to hold the keys.
    WeakWidget last;
    // The focus before its latest change.
    WeakWidget previous;
    sigc::slot<void()> fallback;
};

void onFocusChanged(GtkWindow* window, GParamSpec*, gpointer data);

Keeper& keeperOf(GtkWindow* window) {
    if (auto* keeper = static_cast<Keeper*>(g_object_get_data(G_OBJECT(window), keeperKey)))
        return *keeper;
    auto* keeper = new Keeper;
    g_object_set_data_full(G_OBJECT(window), keeperKey, keeper,
                           [](gpointer data) { delete static_cast<Keeper*>(data); });
    g_signal_connect(window, "notify::focus-widget", G_CALLBACK(&onFocusChanged), keeper);
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
    if (focus && !popoverAround(focus))
        keeper->last.set(focus);
    keeper->previous.set(focus);
    return *keeper;
}

bool within(GtkWidget* widget, GtkWidget* ancestor) {
    return widget && ancestor && (widget == ancestor || gtk_widget_is_ancestor(widget, ancestor));
}

// Where the keys are in `window` still shows and takes them; `opener` is
// the widget a closed popover hung from, on which GTK leaves the keys of
// its own accord.
bool keysShow(GtkWindow* window, GtkWidget* opener, GtkWidget* back) {
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
    if (!focus || !gtk_widget_is_drawable(focus))
        return false;
    if (opener && within(focus, opener) && !within(back, opener))
        return false;
    return true;
}

void giveBack(GtkWindow* window, GtkWidget* back, GtkWidget* opener) {
    if (gtk_widget_in_destruction(GTK_WIDGET(window)) || !gtk_widget_get_mapped(GTK_WIDGET(window)))
        return;
    // Anything that took the keys on purpose meanwhile (an action of the
    // menu opening a field) keeps them.
    if (keysShow(window, opener, back))
        return;
    if (back && gtk_widget_get_root(back) == GTK_ROOT(window) && gtk_widget_is_drawable(back) &&
        !popoverAround(back)) {
        if (GTK_IS_TEXT(back))
            gtk_text_grab_focus_without_selecting(GTK_TEXT(back));
        else
            gtk_widget_grab_focus(back);
        if (within(gtk_root_get_focus(GTK_ROOT(window)), back))
            return;
    }
    // The widget is gone: what the window shows takes the keys.
    gtk_root_set_focus(GTK_ROOT(window), nullptr);
    Keeper& keeper = keeperOf(window);
    if (keeper.fallback)
        keeper.fallback();
    if (!gtk_root_get_focus(GTK_ROOT(window)))
        gtk_widget_child_focus(GTK_WIDGET(window), GTK_DIR_TAB_FORWARD);
}

// Hands the keys back once GTK is done with the closing, and before any
// action of the closed menu runs (those wait for the main loop's idle).
void giveBackSoon(GtkWindow* window, GtkWidget* back, GtkWidget* opener) {
    // Held weakly: a window closed before the hand-back runs must go then,
    // not be kept by it.
    struct Pending {
        WeakWidget window;
        WeakWidget back;
        WeakWidget opener;
    };
    auto* pending = new Pending{WeakWidget(GTK_WIDGET(window)), WeakWidget(back), WeakWidget(opener)};
    g_idle_add_full(
        G_PRIORITY_HIGH_IDLE,
        [](gpointer data) -> gboolean {
            auto* pending = static_cast<Pending*>(data);
            Held<GtkWidget> window = pending->window.get();
            if (!window.object)
                return G_SOURCE_REMOVE;
            Held<GtkWidget> back = pending->back.get();
            Held<GtkWidget> opener = pending->opener.get();
            giveBack(GTK_WINDOW(window.object), back.object, opener.object);
            return G_SOURCE_REMOVE;
        },
        pending, [](gpointer data) { delete static_cast<Pending*>(data); });
}

void onPopoverClosed(GtkPopover* popover, gpointer) {
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(popover));
    if (!root || !GTK_IS_WINDOW(root))
        return;
    auto* back = static_cast<WeakWidget*>(g_object_get_data(G_OBJECT(popover), popoverBackKey));
    if (!back)
        return;
    Held<GtkWidget> widget = back->get();
    GtkWidget* opener = gtk_widget_get_parent(GTK_WIDGET(popover));
    // Keys left in the hidden popover GTK moves on after the window's next
    // frame, to the first widget up from the popover that takes them: the
    // button it hung from, or, when that takes none, whatever control the
    // widgets around it offer first, which may come before the hand-back
    // below and looks like a choice. They go back now, before GTK moves them.
    GtkWidget* focus = gtk_root_get_focus(root);
    if (focus && within(focus, GTK_WIDGET(popover)))
        giveBack(GTK_WINDOW(root), widget.object, opener);
    giveBackSoon(GTK_WINDOW(root), widget.object, opener);
    g_object_set_data(G_OBJECT(popover), popoverBackKey, nullptr);
}

// The keys entered `popover` from `before`: it hands them back there (or to
// the last widget outside the popovers) when it closes.
void entered(Keeper& keeper, GtkWindow* window, GtkPopover* popover, GtkWidget* before) {
    Held<GtkWidget> last = keeper.last.get();
    GtkWidget* back = before && gtk_widget_get_root(before) == GTK_ROOT(window) && gtk_widget_is_drawable(before)
                          ? before
                          : last.object;
    g_object_set_data_full(G_OBJECT(popover), popoverBackKey, new WeakWidget(back),
                           [](gpointer data) { delete static_cast<WeakWidget*>(data); });
    if (!g_object_get_data(G_OBJECT(popover), popoverWatchedKey)) {
        g_object_set_data(G_OBJECT(popover), popoverWatchedKey, GINT_TO_POINTER(1));
        g_signal_connect(popover, "closed", G_CALLBACK(&onPopoverClosed), nullptr);
    }
}

void onFocusChanged(GtkWindow* window, GParamSpec*, gpointer data) {
    auto& keeper = *static_cast<Keeper*>(data);
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
    Held<GtkWidget> before = keeper.previous.get();
    if (focus) {
        GtkPopover* popover = popoverAround(focus);
        if (!popover)
            keeper.last.set(focus);
        else if (!within(before.object, GTK_WIDGET(popover)))
            entered(keeper, window, popover, before.object);
    }
    keeper.previous.set(focus);
}

// A window shown over another one, and where the keys go when it closes.
struct ChildReturn {
    ChildReturn() { g_weak_ref_init(&parent, nullptr); }
    ~ChildReturn() { g_weak_ref_clear(&parent); }
    ChildReturn(const ChildReturn&) = delete;
    ChildReturn& operator=(const ChildReturn&) = delete;

    GWeakRef parent;
    WeakWidget back;
    bool shown = false;
};

// Whether the window or the desktop's dialog shows.
bool childShows(GObject* child) {
    if (GTK_IS_NATIVE_DIALOG(child))
        return gtk_native_dialog_get_visible(GTK_NATIVE_DIALOG(child));
    return gtk_widget_get_visible(GTK_WIDGET(child));
}

void childClosed(GObject* child, ChildReturn& entry) {
    if (!entry.shown)
        return;
    entry.shown = false;
    Held<GtkWindow> parent(static_cast<GtkWindow*>(g_weak_ref_get(&entry.parent)));
    if (!parent.object || !gtk_widget_get_visible(GTK_WIDGET(parent.object)))
        return;
    // Without a window manager nothing else gives the keyboard back to the
    // window below; with one, this agrees with it. A desktop's dialog
    // (a file chooser) is no window of ours to ask: it had the keyboard
    // unless the parent has it.
    const bool hadKeyboard = GTK_IS_WINDOW(child) ? gtk_window_is_active(GTK_WINDOW(child))
                                                  : !gtk_window_is_active(parent.object);
    if (hadKeyboard)
        gtk_window_present(parent.object);
    Held<GtkWidget> back = entry.back.get();
    giveBackSoon(parent.object, back.object, nullptr);
}

void onChildVisible(GObject* child, GParamSpec*, gpointer data) {
    auto& entry = *static_cast<ChildReturn*>(data);
    if (childShows(child))
        entry.shown = true;
    else
        childClosed(child, entry);
}

void onChildDestroyed(GObject* child, gpointer data) {
    childClosed(child, *static_cast<ChildReturn*>(data));
}

void watchChild(GObject* child, GtkWindow* parent) {
    auto* entry = static_cast<ChildReturn*>(g_object_get_data(child, childKey));
    if (!entry) {
        entry = new ChildReturn;
        g_object_set_data_full(child, childKey, entry, [](gpointer data) { delete static_cast<ChildReturn*>(data); });
        g_signal_connect(child, "notify::visible", G_CALLBACK(&onChildVisible), entry);
        if (GTK_IS_WINDOW(child))
            g_signal_connect(child, "destroy", G_CALLBACK(&onChildDestroyed), entry);
        entry->shown = childShows(child);
    }
    g_weak_ref_set(&entry->parent, parent);
    // The parent's keys as they were before anything opened over it: a
    // menu item that opened the child still holds them.
    Keeper& keeper = keeperOf(parent);
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(parent));
    if (focus && gtk_widget_is_drawable(focus) && !popoverAround(focus)) {
        entry->back.set(focus);
    } else {
        Held<GtkWidget> last = keeper.last.get();
        entry->back.set(last.object);
    }
}

}  // namespace

void KeyReturn::leaveKeysOnClick(Gtk::MenuButton& button) {
    button.set_focus_on_click(false);
    // The menu button's own button is the one clicked.
    for (Gtk::Widget* child = button.get_first_child(); child; child = child->get_next_sibling())
        child->set_focus_on_click(false);
}

void KeyReturn::keep(Gtk::Window& window, sigc::slot<void()> fallback) {
    PopoverSurface::releaseOnClose();
    keeperOf(window.gobj()).fallback = std::move(fallback);
}

void KeyReturn::returnTo(GtkWindow* child, GtkWindow* parent) {
    if (!child || !parent || child == parent)
        return;
    watchChild(G_OBJECT(child), parent);
}

void KeyReturn::returnTo(GtkNativeDialog* child, GtkWindow* parent) {
    if (!child || !parent)
        return;
    watchChild(G_OBJECT(child), parent);
}

}  // namespace orvo
