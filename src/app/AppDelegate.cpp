#include "app/AppDelegate.h"

#include <adwaita.h>

#include <algorithm>
#include <cstdio>
#include <limits>

#include "app/AppIcon.h"
#include "app/Links.h"
#include "assistant/SkillSettingsRows.h"
#include "assistant/SkillStore.h"
#include "kit/SecondaryWindow.h"
#include "library/ImportWindow.h"
#include "platform/DatabaseCopy.h"
#include "platform/DefaultBrowser.h"
#include "platform/Defaults.h"
#include "platform/Paths.h"
#include "platform/Renderer.h"
#include "platform/SymbolIcons.h"
#include "platform/WriteQueue.h"
#include "settings/OnboardingWindow.h"
#include "settings/SettingsWindow.h"
#include "updater/UpdateSettingsRows.h"
#include "updater/Updater.h"
#include "window/MediaPermissionPrompt.h"

namespace orvo {

namespace {

// The side of the logo in the About window.
constexpr int aboutLogoSide = 128;

Glib::RefPtr<Gio::MenuItem> item(const char* title, const char* action) {
    return Gio::MenuItem::create(title, action);
}

// The rows of the settings form that belong to the updater, the assistant
// and the import. `openPage` opens the updater's what's-new page as the
// menu's "What's New in Orvo" does.
SettingsHooks settingsHooks(std::function<void(const Url&)> openPage) {
    SettingsHooks hooks;
    hooks.updates = [openPage = std::move(openPage)](AdwPreferencesGroup* section) -> std::shared_ptr<void> {
        return std::make_shared<UpdateSettingsRows>(Updater::shared(), section, openPage);
    };
    hooks.updatesItself = Updater::shared().canUpdateItself();
    hooks.skills = [](AdwPreferencesGroup* section) -> std::shared_ptr<void> {
        return std::make_shared<SkillSettingsRows>(SkillStore::shared(), section);
    };
    // The form's import row brings in bookmarks and history for the personal
    // profile, whichever window is in front.
    // Attached to the window it was asked from (settings or first run).
    hooks.importFromBrowser = [] {
        auto app = std::dynamic_pointer_cast<Gtk::Application>(Gio::Application::get_default());
        ImportWindow::shared().show(std::nullopt, app ? app->get_active_window() : nullptr);
    };
    return hooks;
}

}  // namespace

Glib::RefPtr<AppDelegate> AppDelegate::create(const std::string& id, Gio::Application::Flags flags) {
    return Glib::make_refptr_for_instance(new AppDelegate(id, flags));
}

AppDelegate::AppDelegate(const std::string& id, Gio::Application::Flags flags)
    : Gtk::Application(id, flags | Gio::Application::Flags::HANDLES_OPEN) {
    // Before GTK's start-up adds the folder of our icons to the icon theme.
    SymbolIcons::registerOwnIcons();
}

AppDelegate* AppDelegate::running_ = nullptr;

AppDelegate::~AppDelegate() {
    if (running_ == this)
        running_ = nullptr;
    finishLaunching_.disconnect();
    about_.reset();
    windows_.reset();
}

void AppDelegate::on_startup() {
    Gtk::Application::on_startup();
    // Only the one copy on a session bus starts up; a copy out of its reach
    // (another desktop session, a remote login) finds the folder taken here,
    // before it has read or written anything there, and stops.
    folderLock_ = std::make_unique<FolderLock>(Paths::configDir());
    if (folderLock_->takenByAnother()) {
        adw_init();
        hold();
        add_action("quit", [this] { quit(); });
        finishLaunching_ = Glib::signal_idle().connect([this] {
            refuseSecondCopy();
            return false;
        });
        return;
    }
    windows_ = std::make_unique<BrowserWindowController>(*this);
    // Before the first window: where OpenGL runs on the processor, cairo
    // keeps a resting window's frames to the little that changes.
    Renderer::choose(gdk_display_get_default());
    // libadwaita's style sheet and style manager, once and before any
    // window: the settings, the prompts and the dialogs are its widgets,
    // and without them its rows, menus and dialogs show unstyled.
    adw_init();
    // Windows carry the application's icon where the desktop shows one.
    Gtk::Window::set_default_icon_name(AppIcon::name);
    // Closing the last window leaves the application running; the next
    // start of the program or the menu opens a window again.
    hold();
    // Pages that ask for the camera or microphone ask the user through it.
    MediaPermissionPrompt::install();
    // The form outlives the application that made it when a process runs
    // several after one another; the page goes to the one running at the
    // press.
    running_ = this;
    SettingsWindow::shared().setHooks(settingsHooks([](const Url& page) {
        if (running_)
            running_->openInFront(page);
    }));
    // An import killed midway leaves its copy of another browser's history
    // in the temporary folder; each start removes those whose process has
    // gone, on a worker, since they may be gigabytes.
    leftovers_ =
        BackgroundJob::run<int>([](const Cancellable&) { return DatabaseCopy::removeLeftovers(); }, nullptr);
    addActions();
    signal_window_added().connect([this](Gtk::Window*) { updateWindowActions(); });
    signal_window_removed().connect([this](Gtk::Window*) { updateWindowActions(); });
    // Our own icons join the icon theme's change that GTK's start-up has
    // just queued, rather than queue another one later.
    SymbolIcons::addOwnIcons();
    // The links a start was asked to open arrive right after start-up, before
    // the main loop runs; launching finishes once they are queued, and once
    // that change of the icon theme is applied: a window shown before it would
    // be restyled, laid out and painted whole a second time right after its
    // first frame.
    finishLaunching_ = Glib::signal_idle().connect(
        [this] {
            didFinishLaunching();
            return false;
        },
        GTK_PRIORITY_RESIZE - 1);
}

void AppDelegate::on_shutdown() {
    if (running_ == this)
        running_ = nullptr;
    // Each window holds the application: kept any longer, they would keep it
    // and its objects on the session bus for as long as the process runs.
    finishLaunching_.disconnect();
    about_.reset();
    for (GtkWindow* shown : {refusal_, unlocked_})
        if (shown)
            gtk_window_destroy(shown);
    if (windows_) {
        windows_->releaseAll();
        // The only work at quit: with automatic updates on, a staged update
        // takes the installation's place.
        Updater::shared().installOnQuitIfReady();
    }
    Gtk::Application::on_shutdown();
    // What the windows handed to the disk is there before another instance
    // may take the folder.
    WriteQueue::shared().finish();
    folderLock_.reset();
}

void AppDelegate::didFinishLaunching() {
    if (launched_ || refusal_ || !windows_)
        return;
    finishLaunching_.disconnect();
    if (auto home = Paths::configHomeNotAFolder()) {
        refuseToStart(*home);
        return;
    }
    menu_ = makeMenu();
    windows_->setApplicationMenu(applicationMenu_);
    launched_ = true;
    windows_->newWindow(false, std::nullopt, pendingURLs_);
    pendingURLs_.clear();
    Gtk::Window* first = windows_->windows().empty() ? nullptr : windows_->windows().back().window.get();
    Defaults& defaults = Defaults::standard();
    // Data recovered from a damaged file is a user's, who has been through
    // the first run whatever became of its record: the window would offer a
    // welcome over their own bookmarks, and at every launch after.
    if (const auto& salvage = defaults.salvaged(); salvage && salvage->recovered() > 0)
        defaults.setBool(OnboardingWindow::onboardedKey, true);
    OnboardingWindow::shared().showIfNeeded(makeDefaultCallback(), first);
    if (!folderLock_->held())
        sayFolderUnlocked(first);
    const auto launches = defaults.integerValue(launchCountKey).value_or(0);
    defaults.setInteger(launchCountKey,
                        launches < std::numeric_limits<std::int64_t>::max() ? launches + 1 : launches);
    // Asked even without a window to show it in, so the page shows only once.
    if (Updater::shared().takeWhatsNewToShow()) {
        if (BrowserStore* store = windows_->frontStore())
            store->newTab(Updater::shared().whatsNew(), true);
    }
    Updater::shared().start();
}

void AppDelegate::refuseToStart(const std::filesystem::path& home) {
    // Nothing can be kept there, and the web engine's sandbox, which maps
    // folders inside it, would abort at the first page: better to say so
    // and stop than open a window whose pages all fail.
    std::fprintf(stderr,
                 "orvo: %s, where Orvo and its web engine keep their settings, is not a folder; Orvo can't "
                 "start.\n",
                 home.c_str());
    refuse("Orvo Can't Start",
           "\u201C" + home.string() +
               "\u201D, where Orvo and its web engine keep their settings, isn't a folder. Make it "
               "a folder, or set XDG_CONFIG_HOME to one, and start Orvo again.");
}

void AppDelegate::refuseSecondCopy() {
    const auto folder = Paths::configDir();
    const auto& holder = folderLock_->holder();
    std::string who;
    if (holder)
        who = holder->host == g_get_host_name()
                  ? " (process " + std::to_string(holder->pid) + ")"
                  : " (process " + std::to_string(holder->pid) + " on " + holder->host + ")";
    // Not a copy of Orvo, or none that can be named: the folder is all
    // that is known to be taken.
    const bool orvo = holder && holder->orvo;
    std::fprintf(stderr, "orvo: %s: %s%s; this copy stops and changes nothing.\n",
                 orvo ? "Orvo is already running with this folder" : "this folder is in use by another program",
                 folder.c_str(), who.c_str());
    const std::string quoted = "\u201C" + folder.string() + "\u201D";
    refuse(orvo ? "Orvo Is Already Running" : "Orvo's Folder Is in Use",
           orvo ? "Orvo is already running with this folder: " + quoted + who +
                      ". Use the Orvo that is open, or quit it and start Orvo again."
                : "Orvo's folder " + quoted + " is in use by another program" + who +
                      ". Quit that program, then start Orvo again.");
}

void AppDelegate::sayFolderUnlocked(Gtk::Window* over) {
    const auto folder = Paths::configDir();
    const char* reason = g_strerror(folderLock_->error());
    std::fprintf(stderr, "orvo: could not lock %s: %s; another copy of Orvo using it would not be noticed.\n",
                 folder.c_str(), reason);
    showMessage("Orvo Can't Lock Its Folder",
                "Orvo can't lock its folder \u201C" + folder.string() + "\u201D (" + reason +
                    "), so it can't tell whether another copy of Orvo is using it. If one is, changes made in one "
                    "copy may be lost when the other saves.",
                "OK", false, unlocked_, over);
}

void AppDelegate::refuse(const char* heading, const std::string& body) {
    showMessage(heading, body, "Quit", true, refusal_, nullptr);
}

void AppDelegate::showMessage(const char* heading,
                              const std::string& body,
                              const char* answer,
                              bool quits,
                              GtkWindow*& shown,
                              Gtk::Window* over) {
    GtkWidget* dialog = adw_message_dialog_new(nullptr, heading, body.c_str());
    auto* message = ADW_MESSAGE_DIALOG(dialog);
    adw_message_dialog_add_responses(message, "answer", answer, nullptr);
    adw_message_dialog_set_default_response(message, "answer");
    adw_message_dialog_set_close_response(message, "answer");
    gtk_window_set_application(GTK_WINDOW(dialog), gobj());
    if (over)
        gtk_window_set_transient_for(GTK_WINDOW(dialog), over->gobj());
    g_signal_connect(dialog, "response", G_CALLBACK(+[](AdwMessageDialog* read, const char*, gpointer app) {
                         gtk_window_destroy(GTK_WINDOW(read));
                         if (app)
                             g_application_quit(G_APPLICATION(app));
                     }),
                     quits ? gobj() : nullptr);
    shown = GTK_WINDOW(dialog);
    // Cleared when the window goes, whoever ends it.
    g_object_add_weak_pointer(G_OBJECT(dialog), reinterpret_cast<gpointer*>(&shown));
    gtk_window_present(shown);
}

void AppDelegate::on_open(const type_vec_files& files, const Glib::ustring&) {
    std::vector<Url> urls;
    for (const auto& file : files) {
        if (auto url = Url::parse(file->get_uri()))
            urls.push_back(std::move(*url));
    }
    handOver(urls);
}

void AppDelegate::handOver(const std::vector<Url>& urls) {
    if (launched_) {
        windows_->open(urls);
        return;
    }
    // Queued links get the same test as later ones: nothing but a web page
    // or a local file is ever opened on another program's word.
    std::copy_if(urls.begin(), urls.end(), std::back_inserter(pendingURLs_), Links::isHandedOver);
}

void AppDelegate::on_activate() {
    reopen();
}

void AppDelegate::reopen() {
    // Before launching has finished the first window is still to come.
    if (!launched_)
        return;
    for (Gtk::Window* window : get_windows()) {
        if (window->get_visible()) {
            if (Gtk::Window* key = keyWindow())
                key->present();
            return;
        }
    }
    windows_->newWindow(false, std::nullopt, {});
}

void AppDelegate::newWindow() {
    windows_->newWindow(false, std::nullopt, {});
}

void AppDelegate::newPrivateWindow() {
    windows_->newWindow(true, std::nullopt, {});
}

void AppDelegate::importBookmarks() {
    BrowserStore* front = windows_->frontStore();
    ImportWindow::shared().show(front ? std::optional<Profile>(front->profile()) : std::nullopt, keyWindow());
}

void AppDelegate::openSettings() {
    SettingsWindow::shared().show(makeDefaultCallback(), keyWindow());
}

std::function<void()> AppDelegate::makeDefaultCallback() {
    return [life = std::weak_ptr<AppDelegate*>(self_)] {
        if (auto self = life.lock())
            (*self)->makeDefaultBrowser();
    };
}

void AppDelegate::checkForUpdates() {
    openSettings();
    // The answer shows in the Updates section, wherever the form was left.
    if (SettingsView* form = SettingsWindow::shared().view())
        form->showUpdates();
    Updater::shared().check(true);
}

void AppDelegate::showWhatsNew() {
    openInFront(Updater::shared().whatsNew());
}

void AppDelegate::openInFront(const Url& page) {
    if (BrowserStore* store = windows_->frontStore())
        store->newTab(page, true);
    else
        windows_->newWindow(false, std::nullopt, {page});
}

void AppDelegate::makeDefaultBrowser() {
    // A refusal is not reported; the settings show the current state.
    DefaultBrowser::makeDefault();
}

Gtk::Window* AppDelegate::keyWindow() {
    Gtk::Window* window = get_active_window();
    return window && window->get_visible() ? window : nullptr;
}

void AppDelegate::addActions() {
    add_action("new-window", sigc::mem_fun(*this, &AppDelegate::newWindow));
    add_action("new-private-window", sigc::mem_fun(*this, &AppDelegate::newPrivateWindow));
    add_action("import-bookmarks", sigc::mem_fun(*this, &AppDelegate::importBookmarks));
    add_action("settings", sigc::mem_fun(*this, &AppDelegate::openSettings));
    add_action("check-for-updates", sigc::mem_fun(*this, &AppDelegate::checkForUpdates));
    add_action("whats-new", sigc::mem_fun(*this, &AppDelegate::showWhatsNew));
    add_action("make-default-browser", sigc::mem_fun(*this, &AppDelegate::makeDefaultBrowser));
    add_action("about", sigc::mem_fun(*this, &AppDelegate::showAbout));
    add_action("quit", [this] { quit(); });

    // These act on the key window and are off while there is none.
    windowActions_ = {
        add_action("close-window",
                   [this] {
                       if (Gtk::Window* window = keyWindow())
                           window->close();
                   }),
        add_action("minimize",
                   [this] {
                       if (Gtk::Window* window = keyWindow())
                           window->minimize();
                   }),
        add_action("zoom",
                   [this] {
                       if (Gtk::Window* window = keyWindow())
                           window->is_maximized() ? window->unmaximize() : window->maximize();
                   }),
        add_action("fullscreen",
                   [this] {
                       if (Gtk::Window* window = keyWindow())
                           window->is_fullscreen() ? window->unfullscreen() : window->fullscreen();
                   }),
    };
    updateWindowActions();

    set_accels_for_action("app.new-window", {"<Control>n"});
    set_accels_for_action("app.new-private-window", {"<Shift><Control>n"});
    set_accels_for_action("app.close-window", {"<Shift><Control>w"});
    set_accels_for_action("app.quit", {"<Control>q"});
    set_accels_for_action("app.settings", {"<Control>comma"});
    set_accels_for_action("app.minimize", {"<Control>m"});
    set_accels_for_action("app.fullscreen", {"F11"});
}

void AppDelegate::updateWindowActions() {
    const bool any = !get_windows().empty();
    for (const auto& action : windowActions_)
        action->set_enabled(any);
}

Glib::RefPtr<Gio::Menu> AppDelegate::makeMenu() {
    auto bar = Gio::Menu::create();

    applicationMenu_ = Gio::Menu::create();
    auto about = Gio::Menu::create();
    about->append_item(item("About Orvo", "app.about"));
    about->append_item(item("What's New in Orvo", "app.whats-new"));
    about->append_item(item("Check for Updates…", "app.check-for-updates"));
    applicationMenu_->append_section(about);
    auto browser = Gio::Menu::create();
    browser->append_item(item("Settings…", "app.settings"));
    browser->append_item(item("Import from Another Browser…", "app.import-bookmarks"));
    browser->append_item(item("Make Orvo Your Default Browser", "app.make-default-browser"));
    applicationMenu_->append_section(browser);
    auto quit = Gio::Menu::create();
    quit->append_item(item("Quit Orvo", "app.quit"));
    applicationMenu_->append_section(quit);
    bar->append_submenu("Orvo", applicationMenu_);

    auto file = Gio::Menu::create();
    auto opening = Gio::Menu::create();
    opening->append_item(item("New Window", "app.new-window"));
    opening->append_item(item("New Private Window", "app.new-private-window"));
    file->append_section(opening);
    auto importing = Gio::Menu::create();
    importing->append_item(item("Import from Another Browser…", "app.import-bookmarks"));
    file->append_section(importing);
    auto closing = Gio::Menu::create();
    closing->append_item(item("Close Window", "app.close-window"));
    file->append_section(closing);
    bar->append_submenu("File", file);

    auto view = Gio::Menu::create();
    view->append_item(item("Enter Full Screen", "app.fullscreen"));
    bar->append_submenu("View", view);

    auto window = Gio::Menu::create();
    window->append_item(item("Minimize", "app.minimize"));
    window->append_item(item("Zoom", "app.zoom"));
    bar->append_submenu("Window", window);

    return bar;
}

void AppDelegate::showAbout() {
    if (!about_) {
        about_ = std::make_unique<Gtk::AboutDialog>();
        about_->set_program_name("Orvo");
        about_->set_version(ORVO_VERSION);
        // Drawn here rather than looked up, so the logo shows also before
        // the icon is installed into the theme.
        about_->set_logo(AppIcon::texture(aboutLogoSide));
        about_->set_hide_on_close(true);
    }
    SecondaryWindow::attachTo(*about_, keyWindow());
    about_->present();
}

}  // namespace orvo
