#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <giomm/simpleactiongroup.h>
#include <glibmm/extraclassinit.h>
#include <gtkmm.h>

#include "core/BrowserStore.h"
#include "core/Profile.h"
#include "kit/SettledBox.h"
#include "kit/SpringValue.h"
#include "kit/WindowState.h"
#include "window/WindowKeys.h"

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
    // before the window acts on it as its own (see WindowKeys).
    static constexpr std::chrono::milliseconds defaultAnswerLimit = WindowKeys::defaultAnswerLimit;
    // Tests set another.
    void setAnswerLimit(std::chrono::milliseconds limit) { keys_->setAnswerLimit(limit); }

    // The key commands as (trigger, action) pairs, in the order they are
    // matched; the profile keys follow the profile list.
    std::vector<std::pair<std::string, std::string>> keyCommands() const { return keys_->keyCommands(); }

    // Given by the controller for the window's own menus and keys.
    const std::function<void()> openPrivateWindow;
    const std::function<void(const Profile&)> switchProfile;

    // The window's parts as Tab meets them: the tab column, the top bar's
    // items before its gap, the notch, the bar's items after the gap, the
    // page card, the assistant panel, then the notices.
    std::vector<Gtk::Widget*> readingOrder();

  private:
    friend class ReadingOrderFocus;
    // Tab and Shift+Tab through the parts in reading order.
    bool focusInReadingOrder(GtkDirectionType direction);

    void buildLayout();
    void buildActions();
    void zoomActive(double step, bool reset);
    // Shows a new panel or slides the shown one out, as `tavviOpen` says.
    void updateAssistant();
    // Whether the focus may stay where it is for `why`.
    bool keepsKeys(const Gtk::Widget& focus, KeysAfter why);
    // Follows the window's focus, so that keys are never left with no
    // widget to go to (GTK drops the focus when its widget goes).
    void watchFocus();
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
    // Waits for the key target to map, when it was not yet.
    sigc::connection targetMapped_;
    sigc::connection targetGone_;
    bool movingKeys_ = false;
    // The tab the command bar opened over, while it is open.
    std::weak_ptr<BrowserTab> commandTab_;

    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
    // The window's key table and the path its keys take.
    std::unique_ptr<WindowKeys> keys_;

    // Shows the pages and keeps every tab's web view inside the window.
    std::unique_ptr<BrowserPageCard> card_;
};

}  // namespace orvo
