#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <giomm/simpleactiongroup.h>
#include <glibmm/extraclassinit.h>
#include <gtkmm.h>
#include <gtkmm/eventcontrollerlegacy.h>

#include "core/BrowserStore.h"
#include "core/Profile.h"
#include "kit/SettledBox.h"
#include "kit/SpringValue.h"
#include "kit/WindowState.h"

namespace orvo {

class AddressNotch;
class AssistantPlace;
class PageGathering;
class Tavvi;
class TavviPanel;
class BrowserFrame;
class BrowserPageCard;
class BrowserTopBar;
class BrowserTabColumn;
class ProfileSwitcher;
class SiteInfoButton;
class StoredDataNotice;

// Gives the browser view's GType a focus handler of its own: gtkmm 4.8 has
// no virtual function for GTK's "focus".
class ReadingOrderFocus : public Glib::ExtraClassInit {
  protected:
    ReadingOrderFocus();

  private:
    static void classInit(void* klass, void* data);
};

// The root view of one browser window, made by the window controller for a
// store (a new store gets a new view). It lays out the window — ground, top
// bar, tab column, page card, assistant panel, the command bar's scrim and
// the notch — owns the interface state those parts share, and carries the
// window's commands as actions of the group "browser", which its keys and
// the top bar's More menu both use.
class BrowserView : public ReadingOrderFocus, public Gtk::Overlay {
  public:
    static constexpr int topBarHeight = 52;
    static constexpr int columnWidth = 228;
    static constexpr int narrowColumnWidth = 52;
    static constexpr int assistantWidth = 360;
    static constexpr int gap = 10;
    // The least room kept between the resting notch and a top-bar control.
    static constexpr int notchClearance = 8;
    static constexpr double minimumZoom = 0.5;
    static constexpr double maximumZoom = 3.0;

    BrowserView(BrowserStore& store,
                std::function<void()> openPrivateWindow,
                std::function<void(const Profile&)> switchProfile);
    ~BrowserView() override;

    BrowserStore& store() const { return store_; }
    WindowState& state() { return state_; }
    AddressNotch& notch() { return *notch_; }
    BrowserPageCard& card() { return *card_; }
    BrowserTopBar& topBar() { return *topBar_; }
    SiteInfoButton& siteInfo() { return *siteInfo_; }
    // None in a private window.
    ProfileSwitcher* profileSwitcher() { return profileSwitcher_; }

    // The application's own menu, which the top bar's More menu ends with.
    void setApplicationMenu(Glib::RefPtr<Gio::MenuModel> menu);
    // The application's one assistant engine, which the window controller
    // hands to every window, private ones included; it outlives the view.
    void setAssistant(Tavvi& tavvi) { tavvi_ = &tavvi; }
    Tavvi* assistant() const { return tavvi_; }
    // The assistant panel while it is shown (or sliding out); none otherwise.
    TavviPanel* assistantPanel() const;
    // Reads the pages of the window's questions; tests set its deadline.
    PageGathering& pageGathering() { return *gathering_; }
    AssistantPlace& assistantPlace() { return *assistantPlace_; }
    BrowserTabColumn& column() { return *column_; }
    StoredDataNotice& storedDataNotice() { return *storedDataNotice_; }

    // Closes the command bar, opens the assistant panel and hands it the
    // question.
    void ask(const std::string& text);

    // The tab column's width for the current narrow state, as laid out once
    // its spring has settled.
    int columnTargetWidth() const;

    const BrowserFrame& frame() const { return *frame_; }

    // Why the keys may have to move: something that held them went away,
    // what a page shows changed (the reader came or went), the card put
    // another view in place, or a view that takes typing (the panel, the
    // find bar, the library) has just opened.
    enum class KeysAfter { closing, newContent, newView, opening };
    // The window's one rule for the keyboard: unless the focus is somewhere
    // that still shows and keeps it, the keys go to what the user now sees
    // (the open command bar's or find bar's field, the library's search
    // field, the reader, the new-tab page's field or the page; the panel's
    // field when the panel has just opened).
    void keysToShown(KeysAfter why);
    // What takes the keys in the window as it shows now, the panel aside.
    Gtk::Widget* keyTarget();

    // How long a page may take to answer a window key it may use first
    // (find, the assistant, the library, the reader, side by side) before
    // the window acts on it as its own: a tenth of a second, about where a
    // user starts to notice a wait, and far above a page's usual answer of a
    // few milliseconds. What is typed
    // meanwhile waits, and goes whole to the page or to what the window
    // opened.
    static constexpr std::chrono::milliseconds defaultAnswerLimit{100};
    // Tests set another.
    void setAnswerLimit(std::chrono::milliseconds limit) { answerLimit_ = limit; }

    // The key commands as (trigger, action) pairs, in the order they are
    // matched; the profile keys follow the profile list.
    std::vector<std::pair<std::string, std::string>> keyCommands() const;

    // Given by the controller for the window's own menus and keys.
    const std::function<void()> openPrivateWindow;
    const std::function<void(const Profile&)> switchProfile;

    // The window's parts as Tab meets them: the tab column, the top bar's
    // items before its gap, the notch, the bar's items after the gap, the
    // page card, the assistant panel, then the notices.
    std::vector<Gtk::Widget*> readingOrder();

  private:
    friend class ReadingOrderFocus;
    struct PageKey;
    // Tab and Shift+Tab through the parts in reading order.
    bool focusInReadingOrder(GtkDirectionType direction);

    void buildLayout();
    void buildActions();
    void buildShortcuts();
    void rebuildProfileShortcuts();
    Glib::RefPtr<Gtk::Shortcut> addShortcut(Gtk::ShortcutController& keys,
                     const std::string& trigger,
                     const std::string& action,
                     const Glib::VariantBase& argument = {});
    void zoomActive(double step, bool reset);
    // Shows a new panel or slides the shown one out, as `tavviOpen` says.
    void updateAssistant();
    // Whether the focus may stay where it is for `why`.
    bool keepsKeys(const Gtk::Widget& focus, KeysAfter why);
    // Follows the window's focus, so that keys are never left with no
    // widget to go to (GTK drops the focus when its widget goes).
    void watchFocus();
    // Follows the keys given to pages and drops one that a page hands back
    // after the keys have left it; holds the keys while a page answers a
    // window key it may use first, and while their new place is not ready
    // (see the source).
    void catchHandedBackKeys();
    // The window's first look at a key, before any of its widgets: true
    // stops it there.
    bool firstLookAtKey(GdkEvent* event);
    // The window key that `event` is and a page may use first, if it is one
    // that opens something or moves the keys.
    Glib::RefPtr<Gtk::Shortcut> pageFirstCommand(GdkEvent* event) const;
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
    // Ends the wait for a page's answer when the key it waits on reached
    // the window's command without going to the page.
    void keyTakenAtOnce();
    // Hears the answers of `page`'s module, once per page.
    void listenToPage(GtkWidget* page);
    // Marks the keys still with a page whose keys have now gone to `focus`
    // outside it.
    void noteKeysMoved(GtkWidget* focus);
    // Keeps the keys typed from now on, in order, for where they are headed
    // and which cannot take them yet.
    void holdKeys(Gtk::Widget& headedFor);
    // The same until a command that opens its place later says it has.
    void holdForCommand();
    // Ends a hold after a while of the window's frames (see the source).
    void countHeldFrames();
    // Hands what was held on, in order, once the keys' new place takes
    // them and no page is being waited on: from the main loop, and no
    // sooner than that place shows.
    void releaseKeys();
    // Hands them on now if nothing waits, or `anyway` but for a page's
    // answer.
    void deliverHeldKeys(bool anyway);
    void stopCountingFrames();
    // The web view `widget` is in, if any.
    static GtkWidget* webViewAround(GtkWidget* widget);
    // Gives the keys that a Tab moved onto `page` to its first control, or
    // its last going backwards.
    static void tabIntoPage(GtkWidget* page, bool backwards);
    void selectNeighbourTab(int step);
    // Where the notch goes: see placeNotch in the source.
    bool placeNotch(Gtk::Widget* widget, Gdk::Rectangle& allocation);

    BrowserStore& store_;
    WindowState state_;
    Tavvi* tavvi_ = nullptr;

    BrowserFrame* frame_ = nullptr;
    BrowserTopBar* topBar_ = nullptr;
    BrowserTabColumn* column_ = nullptr;
    AddressNotch* notch_ = nullptr;
    // Shown in the notch's resting pill, which owns it; follows the active tab.
    SiteInfoButton* siteInfo_ = nullptr;
    ProfileSwitcher* profileSwitcher_ = nullptr;
    StoredDataNotice* storedDataNotice_ = nullptr;
    Gtk::Widget* updateAsk_ = nullptr;
    Gtk::Box content_{Gtk::Orientation::VERTICAL};
    Gtk::Box topBarPlace_;
    Gtk::Box row_{Gtk::Orientation::HORIZONTAL};
    SettledBox columnPlace_;
    SettledBox cardPlace_;
    AssistantPlace* assistantPlace_ = nullptr;
    // Reads the pages of this window's questions; outlives the panels.
    std::unique_ptr<PageGathering> gathering_;
    Gtk::Box scrim_;
    Gtk::Box notchPlace_;

    std::unique_ptr<SpringValue> columnWidth_;
    std::unique_ptr<SpringValue> scrimOpacity_;

    sigc::connection focusWatch_;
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
    sigc::connection targetGone_;
    // The pages whose module's answers this view hears, by handler.
    struct ListenedPage {
        GWeakRef page;
        gulong handler = 0;
    };
    std::list<ListenedPage> listened_;
    // Expires with the view, for a loop that may end it.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // Waits for the key target to map, when it was not yet.
    sigc::connection targetMapped_;
    bool movingKeys_ = false;
    // The tab the command bar opened over, while it is open.
    std::weak_ptr<BrowserTab> commandTab_;

    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
    Glib::RefPtr<Gtk::ShortcutController> shortcuts_;
    // The window's own keys, which it takes before the page or the focused
    // control sees them.
    Glib::RefPtr<Gtk::ShortcutController> windowKeys_;
    std::vector<Glib::RefPtr<Gtk::Shortcut>> profileShortcuts_;
    // The keys a page may use first that open something or move the keys:
    // what is typed after one waits for the page's answer.
    std::vector<Glib::RefPtr<Gtk::Shortcut>> pageFirstCommands_;

    // Shows the pages and keeps every tab's web view inside the window.
    std::unique_ptr<BrowserPageCard> card_;
};

}  // namespace orvo
