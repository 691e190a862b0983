#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <gtkmm.h>

#include "assistant/Tavvi.h"
#include "core/BrowserStore.h"
#include "core/Profile.h"
#include "core/ProfileStore.h"
#include "platform/Defaults.h"
#include "platform/FrameAutosave.h"
#include "platform/Url.h"
#include "platform/WeakToken.h"

namespace orvo {

// The registry of browser windows. It makes every browser window, normal or
// private, each with its own BrowserStore and root view, tells which store is
// in front, routes links handed over by other applications, replaces a
// window's store when the window switches profile, and forgets a window when
// it closes.
class BrowserWindowController {
  public:
    // One open browser window. The window is released with its entry, and
    // with it its view, its store and the store's tabs.
    struct Entry {
        std::unique_ptr<Gtk::ApplicationWindow> window;
        std::unique_ptr<BrowserStore> store;
        // Only the first normal window of a launch keeps its size.
        std::unique_ptr<FrameAutosave> autosave;
    };

    static constexpr std::string_view lastProfileKey = "lastProfile";
    static constexpr std::string_view frameKey = "OrvoWindow";
    static constexpr int defaultWidth = 1280;
    static constexpr int defaultHeight = 820;
    static constexpr int minimumWidth = 900;
    static constexpr int minimumHeight = 560;

    BrowserWindowController(Gtk::Application& application,
                            Defaults& defaults = Defaults::standard(),
                            ProfileStore& profiles = ProfileStore::shared());
    ~BrowserWindowController();
    BrowserWindowController(const BrowserWindowController&) = delete;
    BrowserWindowController& operator=(const BrowserWindowController&) = delete;

    // In the order the windows were opened.
    const std::vector<Entry>& windows() const { return windows_; }

    // The store of the active browser window, else of the newest one; none
    // without a window.
    BrowserStore* frontStore() const;

    // Opens a window for `profile`, or the last used profile; each URL of
    // `opening` becomes a selected tab after the ones the store made itself.
    void newWindow(bool isPrivate, std::optional<Profile> profile, const std::vector<Url>& opening);
    // Links from other applications: web pages and local files go to the
    // most recently opened visible normal window, else to a new window.
    void open(const std::vector<Url>& urls);
    // Gives the window of `store` a new normal store for `profile`, in place.
    void switchProfile(BrowserStore& store, const Profile& profile);
    // The assistant engine that every window shares.
    Tavvi& tavvi() { return tavvi_; }
    // The application's menu, which every window's More menu ends with;
    // windows opened before it is set show none.
    void setApplicationMenu(Glib::RefPtr<Gio::MenuModel> menu);
    // Releases every window at once, closing or not, as the application ends.
    void releaseAll();

  private:
    Profile lastProfile() const;
    Gtk::Widget* content(BrowserStore& store);
    void windowWillClose(Gtk::Window& window);
    void scheduleRelease();
    void release(Entry entry);
    static bool isVisible(const Gtk::Window& window);

    Gtk::Application& application_;
    Defaults& defaults_;
    ProfileStore& profiles_;
    // Made once for the process: every window, private or not, shows this
    // one engine's question and answer.
    Tavvi tavvi_;
    std::vector<Entry> windows_;
    Glib::RefPtr<Gio::MenuModel> applicationMenu_;
    // Windows closed but not yet released: a window is never destroyed
    // inside its own close handler.
    std::vector<Entry> closing_;
    sigc::connection release_;
    // Lets the views' callbacks do nothing once the controller is gone.
    WeakToken<BrowserWindowController> life_{this};
};

}  // namespace orvo
