#pragma once

#include <functional>
#include <memory>
#include <string>

#include <giomm/menumodel.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/widget.h>
#include <sigc++/sigc++.h>

namespace orvo {

// The context menu of one widget: a secondary click on the widget opens a
// popover menu at the pointer, and Shift+F10 or the Menu key (the widget's
// "menu.popup" action) opens it at the item that has the keys, its first
// item taking them. Its model and actions are made afresh by `build` on
// every opening, so titles and enabled states follow the model as it is
// then. The menu's actions run from the main loop after the popover has
// closed, never while GTK is still inside the click on the item: an action
// may well remove the very widget the menu hangs from.
//
// The object belongs to its widget: it is made by attach() and freed when
// the widget is destroyed, which also takes the popover away.
class ContextPopover : public sigc::trackable {
  public:
    // The actions of one opening, as the menu model names them
    // ("<prefix>.<name>").
    class Actions {
      public:
        void add(const std::string& name, bool enabled, std::function<void()> run);
        // An action whose menu items carry a string target.
        void addWithText(const std::string& name, std::function<void(const std::string&)> run);

      private:
        friend class ContextPopover;
        Actions(ContextPopover& owner, Glib::RefPtr<Gio::SimpleActionGroup> group)
            : owner_(owner), group_(std::move(group)) {}
        ContextPopover& owner_;
        Glib::RefPtr<Gio::SimpleActionGroup> group_;
    };

    using Build = std::function<Glib::RefPtr<Gio::MenuModel>(Actions& actions)>;

    // Gives `target` a context menu whose actions live under `prefix`.
    // Attaching again under the same prefix replaces the builder.
    static ContextPopover& attach(Gtk::Widget& target, const std::string& prefix, Build build);
    // The menu attached to `target` under `prefix`, if any.
    static ContextPopover* find(Gtk::Widget& target, const std::string& prefix);

    // Builds the menu and opens it pointing at (x, y) in the widget, from
    // the main loop once the menu has laid itself out.
    void popup(double x, double y);
    // The same from the keys: pointing at the widget, or at the item inside
    // it that holds the keys.
    void popupAtFocus();
    // While `build` runs: what the opening points at, the widget under the
    // pointer or the one holding the keys (the target itself at least).
    Gtk::Widget* item() const { return item_; }
    void popdown();
    bool isOpen() const;
    // Made on first use, and again after the menu closes: a widget with a
    // menu that is never opened pays for no popover, and one that closed
    // keeps none.
    Gtk::PopoverMenu& popover();
    // The actions of the latest opening.
    Glib::RefPtr<Gio::ActionGroup> actions() const { return group_; }

  private:
    ContextPopover(Gtk::Widget& target, std::string prefix, Build build);
    ~ContextPopover();
    static void onTargetDestroyed(GtkWidget* target, gpointer self);
    void runLater(std::function<void()> run);
    void popupAt(const Gdk::Rectangle& place);
    // Lets a closed menu go, unless an opening is on its way.
    void dropClosed();

    Gtk::Widget& target_;
    const std::string prefix_;
    Build build_;
    std::unique_ptr<Gtk::PopoverMenu> popover_;
    Glib::RefPtr<Gio::SimpleActionGroup> group_;
    Glib::RefPtr<Gtk::GestureClick> press_;
    Gtk::Widget* item_ = nullptr;
    // Between popup() and the menu showing.
    bool opening_ = false;
    gulong destroyHandler_ = 0;
};

}  // namespace orvo
