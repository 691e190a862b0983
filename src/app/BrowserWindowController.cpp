#include "app/BrowserWindowController.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include "app/Links.h"
#include "core/Desk.h"
#include "kit/DeskStyle.h"
#include "window/BrowserView.h"

namespace orvo {

namespace {

// Private windows are dark whatever the desktop's style; the class is set on
// the window alone, so other windows keep their look.
void installWindowStyle() {
    const std::string ground = Desk::black.hex();
    const std::string text = Desk::paper.hex();
    DeskStyle::addSheet("private-window",
                        "window.private, window.private headerbar, window.private .titlebar {"
                        " background-color: " +
                            ground + "; color: " + text + "; }");
}

// How long a window that paints no frame (its display holds frames back)
// keeps its restored page from loading.
constexpr auto firstFrameWait = std::chrono::milliseconds(500);

// The window shows before its restored page loads: making the shown tab's web
// view starts its web process, which holds the UI thread a while, so the store
// lets it happen once the window's first frame is painted.
void releaseAfterFirstFrame(Gtk::Window& window, BrowserStore& store) {
    auto clock = window.get_frame_clock();
    if (!clock) {
        store.releaseShownTabs();
        return;
    }
    const auto release = sigc::track_obj([&store] { store.releaseShownTabs(); }, store);
    auto painted = std::make_shared<sigc::connection>();
    // Connected after the window's own painting, so it runs once that is done.
    *painted = clock->signal_paint().connect(sigc::track_obj(
        [painted, release] {
            // Right after the frame, outside the painting.
            Glib::signal_idle().connect_once(release, Glib::PRIORITY_HIGH);
            // Kept alive through the call, which may free this slot.
            const auto connection = painted;
            connection->disconnect();
        },
        store));
    Glib::signal_timeout().connect_once(release, firstFrameWait.count());
}

}  // namespace

BrowserWindowController::BrowserWindowController(Gtk::Application& application,
                                                 Defaults& defaults,
                                                 ProfileStore& profiles)
    : application_(application), defaults_(defaults), profiles_(profiles) {}

BrowserWindowController::~BrowserWindowController() {
    releaseAll();
}

void BrowserWindowController::releaseAll() {
    release_.disconnect();
    for (auto* list : {&closing_, &windows_}) {
        while (!list->empty()) {
            Entry entry = std::move(list->back());
            list->pop_back();
            if (entry.window)
                entry.window->set_visible(false);
            release(std::move(entry));
        }
    }
}

BrowserStore* BrowserWindowController::frontStore() const {
    for (const auto& entry : windows_) {
        if (entry.window->is_active())
            return entry.store.get();
    }
    return windows_.empty() ? nullptr : windows_.back().store.get();
}

Profile BrowserWindowController::lastProfile() const {
    std::optional<Uuid> id;
    if (auto text = defaults_.stringValue(lastProfileKey))
        id = Uuid::parse(*text);
    return profiles_.profile(id);
}

void BrowserWindowController::newWindow(bool isPrivate,
                                        std::optional<Profile> profile,
                                        const std::vector<Url>& opening) {
    installWindowStyle();
    const Profile chosen = profile ? std::move(*profile) : lastProfile();
    auto store = std::make_unique<BrowserStore>(isPrivate, chosen, BrowserStore::ShownTabs::holdUntilReleased);
    if (!isPrivate)
        profiles_.windowOpened(chosen.id);
    for (const Url& url : opening)
        store->newTab(url, true);

    auto window = std::make_unique<Gtk::ApplicationWindow>();
    window->set_show_menubar(false);
    window->set_default_size(defaultWidth, defaultHeight);
    window->set_size_request(minimumWidth, minimumHeight);
    window->set_title(isPrivate ? "Orvo — Private" : "Orvo");
    if (isPrivate)
        window->add_css_class("private");
    // No system title bar: the view's top bar is the title bar, with the
    // window controls and the drag area.
    auto* noTitleBar = Gtk::make_managed<Gtk::Box>();
    noTitleBar->set_visible(false);
    window->set_titlebar(*noTitleBar);
    window->set_child(*content(*store));
    window->signal_close_request().connect(
        [this, w = window.get()] {
            windowWillClose(*w);
            return true;
        },
        false);

    // The window manager places windows. The first normal window of a run,
    // opened while no other shows, keeps its size for the next one.
    const bool anyVisible =
        std::any_of(windows_.begin(), windows_.end(), [](const Entry& e) { return isVisible(*e.window); });
    std::unique_ptr<FrameAutosave> autosave;
    if (!anyVisible && !isPrivate)
        autosave = std::make_unique<FrameAutosave>(*window, defaults_, std::string(frameKey));

    Gtk::ApplicationWindow& shown = *window;
    BrowserStore& shownStore = *store;
    windows_.push_back(Entry{std::move(window), std::move(store), std::move(autosave)});
    application_.add_window(shown);
    shown.present();
    releaseAfterFirstFrame(shown, shownStore);
}

void BrowserWindowController::open(const std::vector<Url>& urls) {
    std::vector<Url> kept;
    std::copy_if(urls.begin(), urls.end(), std::back_inserter(kept), Links::isHandedOver);
    if (kept.empty())
        return;
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
        if (it->store->isPrivate() || !isVisible(*it->window))
            continue;
        // The page opens where the user last looked, without raising the
        // window over whatever the user works in now.
        BrowserStore& store = *it->store;
        for (const Url& url : kept)
            store.newTab(url, true);
        store.signalChanged().emit();
        return;
    }
    newWindow(false, std::nullopt, kept);
}

void BrowserWindowController::switchProfile(BrowserStore& store, const Profile& profile) {
    auto entry = std::find_if(windows_.begin(), windows_.end(),
                              [&](const Entry& e) { return e.store.get() == &store; });
    if (entry == windows_.end())
        return;
    auto fresh = std::make_unique<BrowserStore>(false, profile);
    profiles_.windowOpened(profile.id);

    // The window keeps its size, title and place; only its content changes.
    // The old store goes later, as the switch may come from inside its view.
    Entry old{nullptr, std::move(entry->store), nullptr};
    entry->store = std::move(fresh);
    entry->window->set_child(*content(*entry->store));
    closing_.push_back(std::move(old));
    scheduleRelease();

    defaults_.setString(lastProfileKey, profile.id.string());
}

Gtk::Widget* BrowserWindowController::content(BrowserStore& store) {
    const Weak<BrowserWindowController> life = life_.weak();
    auto openPrivateWindow = [life] {
        if (auto* self = life.get())
            self->newWindow(true, std::nullopt, {});
    };
    BrowserStore* target = &store;
    auto switchProfile = [life, target](const Profile& profile) {
        // switchProfile() itself ignores a store that is no longer registered.
        if (auto* self = life.get())
            self->switchProfile(*target, profile);
    };
    auto* view = Gtk::make_managed<BrowserView>(store, openPrivateWindow, switchProfile);
    view->setAssistant(tavvi_);
    if (applicationMenu_)
        view->setApplicationMenu(applicationMenu_);
    return view;
}

void BrowserWindowController::setApplicationMenu(Glib::RefPtr<Gio::MenuModel> menu) {
    applicationMenu_ = std::move(menu);
    for (auto& entry : windows_) {
        if (auto* view = dynamic_cast<BrowserView*>(entry.window->get_child()))
            view->setApplicationMenu(applicationMenu_);
    }
}

void BrowserWindowController::windowWillClose(Gtk::Window& window) {
    for (auto it = windows_.begin(); it != windows_.end();) {
        if (it->window.get() != &window) {
            ++it;
            continue;
        }
        if (it->autosave)
            it->autosave->flush();
        it->window->set_visible(false);
        closing_.push_back(std::move(*it));
        it = windows_.erase(it);
    }
    scheduleRelease();
}

void BrowserWindowController::scheduleRelease() {
    if (release_.connected() || closing_.empty())
        return;
    release_ = Glib::signal_idle().connect(
        [this] {
            auto list = std::move(closing_);
            closing_.clear();
            for (auto& entry : list)
                release(std::move(entry));
            return false;
        },
        Glib::PRIORITY_DEFAULT);
}

void BrowserWindowController::release(Entry entry) {
    // The view leaves the window before the store and its web views go.
    entry.autosave.reset();
    // GTK leaves the window's size handler on its surface when it destroys
    // the window, and GDK can keep the surface a while longer: an X event
    // for it then calls into the freed window. It happened at quit with
    // another window (the import window) still open. What is left on the
    // surface once the window has gone is dropped then: before, it would
    // also take the handlers GTK itself disconnects as it unrealizes the
    // window, which it then warns are gone.
    GdkSurface* surface = nullptr;
    const gpointer window = entry.window ? entry.window->gobj() : nullptr;
    if (window) {
        surface = gtk_native_get_surface(GTK_NATIVE(window));
        if (surface)
            g_object_ref(surface);
    }
    // The view reads the store: it leaves the window here, as whatever still
    // holds the window object (a hand-back of the keys yet to run, a dialog
    // over it) would otherwise keep the view, its tabs and their signals
    // alive after the store has gone. The window holds its focus chain, so
    // the keys leave the view first.
    if (entry.window) {
        entry.window->unset_focus();
        entry.window->unset_child();
    }
    entry.window.reset();
    if (surface) {
        g_signal_handlers_disconnect_matched(surface, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, window);
        g_object_unref(surface);
    }
    if (!entry.store)
        return;
    const bool counted = !entry.store->isPrivate();
    const Uuid profile = entry.store->profile().id;
    entry.store.reset();
    // Only now are the profile's web views gone, so its data may be removed.
    if (counted)
        profiles_.windowClosed(profile);
}

bool BrowserWindowController::isVisible(const Gtk::Window& window) {
    if (!window.get_visible())
        return false;
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(const_cast<GtkWindow*>(window.gobj())));
    if (!surface || !GDK_IS_TOPLEVEL(surface))
        return true;
    return (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED) == 0;
}

}  // namespace orvo
