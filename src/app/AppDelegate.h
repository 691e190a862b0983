#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm.h>

#include "app/BrowserWindowController.h"
#include "platform/BackgroundJob.h"
#include "platform/FolderLock.h"
#include "platform/Url.h"

namespace orvo {

// The application: one per process, single instance through the session
// bus. It finishes launching by opening the first window, routes links
// handed over by the desktop, keeps running with no window open and owns the
// application's menu and its actions.
class AppDelegate : public Gtk::Application {
  public:
    static constexpr const char* applicationID = "eu.drelk.Orvo";
    static constexpr std::string_view launchCountKey = "launchCount";

    static Glib::RefPtr<AppDelegate> create(
        const std::string& id = applicationID,
        Gio::Application::Flags flags = Gio::Application::Flags::HANDLES_OPEN);
    ~AppDelegate() override;

    BrowserWindowController& windows() { return *windows_; }
    bool launched() const { return launched_; }
    const std::vector<Url>& pendingURLs() const { return pendingURLs_; }
    // The message that stopped the start, when the configuration folder is
    // not a folder or another copy of Orvo has it; none otherwise.
    GtkWindow* refusal() const { return refusal_; }
    // The About window once it has been shown.
    Gtk::AboutDialog* aboutWindow() const { return about_.get(); }

    // The main menu, made when launching finishes: the "Orvo", "File",
    // "View" and "Window" submenus. Windows show no menu bar; the window's
    // own menu shows applicationMenu().
    Glib::RefPtr<Gio::Menu> mainMenu() const { return menu_; }
    Glib::RefPtr<Gio::Menu> applicationMenu() const { return applicationMenu_; }

    // The start-up sequence; run once, soon after start-up, after the links
    // the application was started with have been handed over.
    void didFinishLaunching();
    // Links handed over by the desktop or the command line. Before launching
    // has finished only http and https links are queued for the first window.
    void handOver(const std::vector<Url>& urls);
    // The user started the application again: a window when none shows.
    void reopen();

    // Menu actions.
    void newWindow();
    void newPrivateWindow();
    // Opens the import window for the front window's profile.
    void importBookmarks();
    void openSettings();
    // Shows the settings and checks for updates as the user's request.
    void checkForUpdates();
    // Opens the maker's what's-new page in a new tab of the front window.
    void showWhatsNew();
    // Opens a page in a new, selected tab of the front window, or in a new
    // window when none is open.
    void openInFront(const Url& page);
    void makeDefaultBrowser();

  protected:
    AppDelegate(const std::string& id, Gio::Application::Flags flags);
    void on_startup() override;
    void on_shutdown() override;
    void on_activate() override;
    void on_open(const type_vec_files& files, const Glib::ustring& hint) override;

  private:
    Glib::RefPtr<Gio::Menu> makeMenu();
    void addActions();
    void updateWindowActions();
    void showAbout();
    // Says why Orvo can't start, in place of the first window; quits once read.
    void refuseToStart(const std::filesystem::path& home);
    void refuse(const char* heading, const std::string& body);
    // A message window of the application with one button, `answer`, over
    // `over` when there is one; `shown` holds it and is cleared when it goes,
    // and the application quits once it is read when `quits`.
    void showMessage(const char* heading,
                     const std::string& body,
                     const char* answer,
                     bool quits,
                     GtkWindow*& shown,
                     Gtk::Window* over);
    // Another copy, out of reach of the session bus, or another program has
    // the folder.
    void refuseSecondCopy();
    // The folder couldn't be locked at all: this copy runs, and says that a
    // second one would go unnoticed.
    void sayFolderUnlocked(Gtk::Window* over);
    Gtk::Window* keyWindow();
    // Registers the application as the default browser while this
    // application still exists; handed to the settings and first-run windows.
    std::function<void()> makeDefaultCallback();

    // This copy's claim on the configuration folder, taken at start-up
    // before anything reads or writes there.
    std::unique_ptr<FolderLock> folderLock_;
    // Made once the folder is ours.
    std::unique_ptr<BrowserWindowController> windows_;
    std::vector<Url> pendingURLs_;
    bool launched_ = false;

    Glib::RefPtr<Gio::Menu> menu_;
    Glib::RefPtr<Gio::Menu> applicationMenu_;
    std::vector<Glib::RefPtr<Gio::SimpleAction>> windowActions_;
    std::unique_ptr<Gtk::AboutDialog> about_;
    sigc::connection finishLaunching_;
    // Removes the import copies that earlier runs, killed midway, left behind.
    BackgroundJob leftovers_;
    GtkWindow* refusal_ = nullptr;
    GtkWindow* unlocked_ = nullptr;
    std::shared_ptr<AppDelegate*> self_ = std::make_shared<AppDelegate*>(this);
    // The application started last and not yet ended: the one the settings
    // window's rows reach.
    static AppDelegate* running_;
};

}  // namespace orvo
