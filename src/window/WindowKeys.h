#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtkmm.h>
#include <gtkmm/eventcontrollerlegacy.h>
#include <sigc++/trackable.h>

namespace orvo {

// The keys of one browser window: its key table, and the path every key
// takes through the window before a widget has it. Made and owned by the
// window's root view, which carries the actions the table names (the group
// "browser") and decides where the keys go as the window changes; this
// holds what is typed while that place, or a page answering a window key it
// may use first, is not ready, and hands it on whole and in order.
class WindowKeys : public sigc::trackable {
  public:
    // How long a page may take to answer a window key it may use first
    // (find, the assistant, the library, the reader, side by side) before
    // the window acts on it as its own: a tenth of a second, about where a
    // user starts to notice a wait, and far above a page's usual answer of a
    // few milliseconds. What is typed meanwhile waits, and goes whole to the
    // page or to what the window opened.
    static constexpr std::chrono::milliseconds defaultAnswerLimit{100};

    // Puts the key table on `view`, the window's root view. `placePending`
    // tells whether the keys' new place is still to show: its showing, when
    // it comes, hands on what was held. `profileKeys` adds Alt+digit for the
    // profiles, in a normal window.
    WindowKeys(Gtk::Widget& view, bool profileKeys, std::function<bool()> placePending);
    ~WindowKeys();
    WindowKeys(const WindowKeys&) = delete;
    WindowKeys& operator=(const WindowKeys&) = delete;

    // Tests set another.
    void setAnswerLimit(std::chrono::milliseconds limit) { answerLimit_ = limit; }

    // The key commands as (trigger, action) pairs, in the order they are
    // matched; the profile keys follow the profile list.
    std::vector<std::pair<std::string, std::string>> keyCommands() const;

    // Takes the first look at every key of `window`, the view's window
    // while it is realized; `detach` stops it.
    void attach(Gtk::Window& window);
    void detach();

    // Marks the keys still with a page whose keys have now gone to `focus`
    // outside it.
    void noteKeysMoved(GtkWidget* focus);
    // Keeps the keys typed from now on, in order, for where they are headed
    // and which cannot take them yet.
    void holdKeys(Gtk::Widget& headedFor);
    // The same until a command that opens its place later says it has,
    // through the function returned (which does nothing once this is gone).
    std::function<void()> holdForCommand();
    // Hands what was held on, in order, once the keys' new place takes
    // them and no page is being waited on: from the main loop, and no
    // sooner than that place shows.
    void releaseKeys();
    // Ends the wait for a page's answer when the key it waits on reached
    // the window's command without going to the page; the commands of the
    // keys a page may use first call it as they start.
    void keyTakenAtOnce();

  private:
    struct PageKey;

    // The key table (WindowKeyTable.cpp).
    void buildShortcuts(bool profileKeys);
    void rebuildProfileShortcuts();
    Glib::RefPtr<Gtk::Shortcut> addShortcut(Gtk::ShortcutController& keys,
                                            const std::string& trigger,
                                            const std::string& action,
                                            const Glib::VariantBase& argument = {});
    // The window key that `event` is and a page may use first, if it is one
    // that opens something or moves the keys.
    Glib::RefPtr<Gtk::Shortcut> pageFirstCommand(GdkEvent* event) const;

    // Follows the keys given to pages and drops one that a page hands back
    // after the keys have left it; holds the keys while a page answers a
    // window key it may use first, and while their new place is not ready
    // (see the source).
    void catchHandedBackKeys();
    // The window's first look at a key, before any of its widgets: true
    // stops it there.
    bool firstLookAtKey(GdkEvent* event);
    // Holds what is typed after `key`, a window key just given to a page,
    // until the page answers it or its time is up.
    void waitForAnswer(GtkWidget* page, GdkEvent* event, const Glib::RefPtr<Gtk::Shortcut>& command);
    // The page's module said how it answered a key typed with Control or
    // Alt.
    void pageAnswered(GtkWidget* page, const std::string& key, bool control, bool alt, bool used);
    // The window key a page is being waited on for, if any.
    PageKey* awaitedKey();
    // Does what a window key says, for a page that did not use it or did
    // not answer in time, and hands on what was held.
    void actOnWindowKey(const Glib::RefPtr<Gtk::Shortcut>& command);
    // Hears the answers of `page`'s module and the dialogs it shows, once
    // per page.
    void listenToPage(GtkWidget* page);
    // `page` is about to show a dialog of its script's.
    void pageShowsDialog(GtkWidget* page);
    // Ends a hold after a while of the window's frames (see the source).
    void countHeldFrames();
    void stopCountingFrames();
    // Hands them on now if nothing waits, or `anyway` but for a page's
    // answer.
    void deliverHeldKeys(bool anyway);
    Gtk::Window* window() const;
    // The web view `widget` is in, if any.
    static GtkWidget* webViewAround(GtkWidget* widget);
    // Gives the keys that a Tab moved onto `page` to its first control, or
    // its last going backwards.
    static void tabIntoPage(GtkWidget* page, bool backwards);

    Gtk::Widget& view_;
    const std::function<bool()> placePending_;

    Glib::RefPtr<Gtk::ShortcutController> shortcuts_;
    // The window's own keys, which it takes before the page or the focused
    // control sees them.
    Glib::RefPtr<Gtk::ShortcutController> ownKeys_;
    std::vector<Glib::RefPtr<Gtk::Shortcut>> profileShortcuts_;
    // The keys a page may use first that open something or move the keys:
    // what is typed after one waits for the page's answer.
    std::vector<Glib::RefPtr<Gtk::Shortcut>> pageFirstCommands_;

    // A key press a page was given, until WebKit may hand it back unhandled.
    struct PageKey {
        PageKey(GdkEvent* event, GtkWidget* page);
        ~PageKey();
        PageKey(const PageKey&) = delete;
        PageKey& operator=(const PageKey&) = delete;
        GdkEvent* event;
        GWeakRef page;
        // The keys have been outside the page since it was given the key.
        bool keysLeft = false;
        // For a window key the page may use first: the command, and the key
        // as the page's module names it in its answer.
        Glib::RefPtr<Gtk::Shortcut> command;
        std::string text;
        bool control = false;
        bool alt = false;
        // The window has acted on it (the page took too long), or the page
        // said it used it: its answer or hand-back changes nothing more.
        bool settled = false;
        // The page's module has said how the page answered it.
        bool answered = false;
    };
    // Oldest first.
    std::list<PageKey> pageKeys_;
    // Sees every key of the window first; on the window while the view is
    // realized.
    Glib::RefPtr<Gtk::EventControllerLegacy> firstLook_;
    // The keys typed while the key target is not ready or a page answers a
    // window key, oldest first, each with a reference.
    std::deque<GdkEvent*> heldKeys_;
    bool holdingKeys_ = false;
    // A command holds them until its place shows.
    bool commandHeld_ = false;
    sigc::connection releasing_;
    // How long a page may take to answer a window key it may use first.
    std::chrono::milliseconds answerLimit_ = defaultAnswerLimit;
    sigc::connection answerTimer_;
    // Counts the frames while the keys wait for their place to show.
    guint frameCount_ = 0;
    int framesHeld_ = 0;
    sigc::connection focusMapped_;
    // The pages whose module's answers and dialogs this hears, by handler.
    struct ListenedPage {
        GWeakRef page;
        gulong answers = 0;
        gulong dialogs = 0;
    };
    std::list<ListenedPage> listened_;
    // Expires with this, for a loop that may end it.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orvo
