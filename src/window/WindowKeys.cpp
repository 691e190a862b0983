#include "window/WindowKeys.h"

#include <algorithm>
#include <iterator>

#include <webkit/webkit.h>

#include "core/PageScripts.h"

namespace orvo {

WindowKeys::WindowKeys(Gtk::Widget& view, bool profileKeys, std::function<bool()> placePending)
    : view_(view), placePending_(std::move(placePending)) {
    buildShortcuts(profileKeys);
    catchHandedBackKeys();
}

WindowKeys::~WindowKeys() {
    releasing_.disconnect();
    answerTimer_.disconnect();
    stopCountingFrames();
    focusMapped_.disconnect();
    detach();
    for (GdkEvent* event : heldKeys_)
        gdk_event_unref(event);
    for (ListenedPage& listened : listened_) {
        if (auto* page = static_cast<GObject*>(g_weak_ref_get(&listened.page))) {
            g_signal_handler_disconnect(page, listened.answers);
            g_signal_handler_disconnect(page, listened.dialogs);
            g_object_unref(page);
        }
        g_weak_ref_clear(&listened.page);
    }
}

void WindowKeys::attach(Gtk::Window& window) {
    if (firstLook_->get_widget() == &window)
        return;
    detach();
    window.add_controller(firstLook_);
}

void WindowKeys::detach() {
    if (auto* window = firstLook_->get_widget())
        window->remove_controller(firstLook_);
}

Gtk::Window* WindowKeys::window() const {
    return dynamic_cast<Gtk::Window*>(view_.get_root());
}

WindowKeys::PageKey::PageKey(GdkEvent* event, GtkWidget* page) : event(gdk_event_ref(event)) {
    g_weak_ref_init(&this->page, page);
}

WindowKeys::PageKey::~PageKey() {
    g_weak_ref_clear(&page);
    gdk_event_unref(event);
}

// A page answers its keys after GTK has passed them on: WebKit sends each key
// press to the page's web process and, when the page did not use it, puts the
// very same event back in the window's queue, where it goes round the window
// again (the web view lets it pass the second time). A busy page answers late,
// long after the keys may have left it, and its put-back then reaches
// whatever has the keys by then, ahead of or in place of what the user typed
// there since: a letter meant for the page lands in the command bar, a Tab
// moves the focus a second time. So every press given to a page is noted,
// and one that comes round again after the keys have left that page is
// dropped: it was the page's, and the page had its turn. Where the page kept
// the keys, it goes on to the window's own keys as any unused key does.
//
// When Tab finds nothing more to focus in the page, the page hands the keys
// out of itself (WebKit asks the window to move the focus on, which goes
// through the view's reading order) and then reports that Tab unused: the
// hand-out was its move. The hand-out and the put-back come as two messages
// from the web process, which a busy window can take in two turns of its
// loop, with a key typed in between that takes the keys back into the page;
// so what counts is whether the keys have been outside the page at all since
// it was given the key, not where they are when it comes round.
//
// The window keys a page may use first (Ctrl+F for a web editor's own find)
// and that open something or move the keys go to the page, and come back
// only once it has answered. Meanwhile what the user types after one would go
// where the keys still are, into the page. So from such a key on, what is
// typed is held here until the page answers: the page's module tells how it
// answered each key typed with Control or Alt (whether it cancelled the key's
// keydown or keypress), and a dialog the page shows while it handles the key
// is its answer too (see pageShowsDialog). If the page used the key, what
// was held goes to the page, in order, as if nothing had waited (to its
// dialog, while that is up); if it hands it back, the window acts and what
// was held goes to the place it opened. A page that does not answer in time
// (a busy one) loses the key: the window acts on it as its own, and the
// page's answer, when it comes, is dropped.
//
// A command that moves the keys (a new tab's command bar, the command bar
// over a page, the tab shown after a close) may move them onto something
// that shows only with the next frame, and GTK gives no key to a widget that
// is not mapped. Until it is, the keys typed are held here, in order, and
// handed to it once it has them, whole: neither the page they left nor
// anything else sees them first.
void WindowKeys::catchHandedBackKeys() {
    // This sees the keys on the window, before any of its widgets and also
    // when no widget has the keys; it stops the one event it holds or drops
    // (a key controller that stops a press also stops the next release of
    // that key).
    firstLook_ = Gtk::EventControllerLegacy::create();
    firstLook_->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    firstLook_->signal_event().connect(
        [this](const Glib::RefPtr<const Gdk::Event>& shown) {
            return firstLookAtKey(const_cast<GdkEvent*>(shown->gobj()));
        },
        false);

    // A Tab from the window's own controls that lands on a page goes on into
    // it, as into any other part: the page's first control takes the keys
    // (its last going backwards), and a page with nothing to focus hands
    // them straight on. The web view itself shows nothing, so it is no stop
    // of its own. The move is the window's Tab binding, done here on the
    // key's way up to it, where the key is known.
    auto into = Gtk::EventControllerKey::create();
    into->set_propagation_phase(Gtk::PropagationPhase::BUBBLE);
    into->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType state) {
            if (keyval != GDK_KEY_Tab && keyval != GDK_KEY_ISO_Left_Tab && keyval != GDK_KEY_KP_Tab)
                return false;
            if ((state & (Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::ALT_MASK)) !=
                Gdk::ModifierType{})
                return false;
            Gtk::Window* window = this->window();
            GtkWidget* focus = window && window->get_focus() ? window->get_focus()->gobj() : nullptr;
            // The keys of a popover, or of a page, go their own way.
            if (!focus || gtk_widget_get_native(focus) != GTK_NATIVE(window->gobj()) || webViewAround(focus))
                return false;
            const bool backwards = keyval == GDK_KEY_ISO_Left_Tab ||
                                   (state & Gdk::ModifierType::SHIFT_MASK) != Gdk::ModifierType{};
            if (!window->child_focus(backwards ? Gtk::DirectionType::TAB_BACKWARD
                                               : Gtk::DirectionType::TAB_FORWARD))
                return false;
            GtkWidget* landed = window->get_focus() ? window->get_focus()->gobj() : nullptr;
            if (landed && WEBKIT_IS_WEB_VIEW(landed))
                tabIntoPage(landed, backwards);
            return true;
        },
        false);
    view_.add_controller(into);
}

bool WindowKeys::firstLookAtKey(GdkEvent* event) {
    const GdkEventType type = gdk_event_get_event_type(event);
    if (type != GDK_KEY_PRESS && type != GDK_KEY_RELEASE)
        return false;
    Gtk::Window* window = this->window();
    GtkWidget* focus = window && window->get_focus() ? window->get_focus()->gobj() : nullptr;

    // WebKit hands back presses only, and never one a page used.
    if (type == GDK_KEY_PRESS) {
        const auto given = std::find_if(pageKeys_.begin(), pageKeys_.end(),
                                        [event](const PageKey& key) { return key.event == event; });
        if (given != pageKeys_.end()) {
            auto* page = static_cast<GtkWidget*>(g_weak_ref_get(&given->page));
            const bool late =
                !page || given->keysLeft || !focus || (focus != page && !gtk_widget_is_ancestor(focus, page));
            // A window key the page was waiting to answer: the window acts
            // on it now. One the window has acted on already is dropped.
            const Glib::RefPtr<Gtk::Shortcut> command = given->settled ? nullptr : given->command;
            const bool settled = given->settled;
            // WebKit answers a page's keys in the order the page was given
            // them, so the ones it was given before this one have been
            // answered: the page used them.
            const auto stop = std::next(given);
            for (auto key = pageKeys_.begin(); key != stop;) {
                auto* other = static_cast<GtkWidget*>(g_weak_ref_get(&key->page));
                const bool answered = !other || other == page;
                if (other)
                    g_object_unref(other);
                key = answered ? pageKeys_.erase(key) : std::next(key);
            }
            if (page)
                g_object_unref(page);
            if (command) {
                actOnWindowKey(command);
                return true;
            }
            return late || settled;
        }
    }

    if (holdingKeys_) {
        heldKeys_.push_back(gdk_event_ref(event));
        return true;
    }

    if (type == GDK_KEY_PRESS && focus)
        if (GtkWidget* page = webViewAround(focus)) {
            pageKeys_.emplace_back(event, page);
            // The presses a page uses never come round; the oldest notes go
            // past a few hundred, far more than a user types ahead of even
            // a page that has stopped answering.
            constexpr std::size_t unanswered = 256;
            while (pageKeys_.size() > unanswered)
                pageKeys_.pop_front();
            if (focus == page)
                if (auto command = pageFirstCommand(event))
                    waitForAnswer(page, event, command);
        }
    return false;
}

void WindowKeys::waitForAnswer(GtkWidget* page, GdkEvent* event, const Glib::RefPtr<Gtk::Shortcut>& command) {
    PageKey& key = pageKeys_.back();
    key.command = command;
    // The page's module names the key as the page sees it: the character
    // its key value stands for.
    const gunichar character = gdk_keyval_to_unicode(gdk_key_event_get_keyval(event));
    char text[8] = {};
    if (character)
        g_unichar_to_utf8(character, text);
    key.text = text;
    const GdkModifierType state = gdk_event_get_modifier_state(event);
    key.control = (state & GDK_CONTROL_MASK) != 0;
    key.alt = (state & GDK_ALT_MASK) != 0;
    listenToPage(page);
    releasing_.disconnect();
    holdingKeys_ = true;
    answerTimer_.disconnect();
    answerTimer_ = Glib::signal_timeout().connect(
        [this] {
            // Too late: the key is the window's now.
            if (PageKey* awaited = awaitedKey()) {
                awaited->settled = true;
                actOnWindowKey(awaited->command);
            }
            return false;
        },
        static_cast<unsigned int>(answerLimit_.count()));
}

WindowKeys::PageKey* WindowKeys::awaitedKey() {
    for (PageKey& key : pageKeys_)
        if (key.command && !key.settled)
            return &key;
    return nullptr;
}

void WindowKeys::pageAnswered(GtkWidget* page, const std::string& text, bool control, bool alt, bool used) {
    // The page answers its keys in order: this answer is that of the oldest
    // such key it was given and has not yet answered.
    const auto key = std::find_if(pageKeys_.begin(), pageKeys_.end(), [&](PageKey& given) {
        if (!given.command || given.answered || given.text != text || given.control != control ||
            given.alt != alt)
            return false;
        auto* other = static_cast<GtkWidget*>(g_weak_ref_get(&given.page));
        if (other)
            g_object_unref(other);
        return other == page;
    });
    if (key == pageKeys_.end())
        return;
    key->answered = true;
    // A key the page did not use comes back to the window (WebKit has put
    // it in the window's queue), where the window acts on it.
    if (!used)
        return;
    const bool awaited = !key->settled;
    // Used, it never comes back.
    pageKeys_.erase(key);
    if (awaited) {
        answerTimer_.disconnect();
        releaseKeys();
    }
}

void WindowKeys::keyTakenAtOnce() {
    // The page's web view lets a key it does not send to the page go on at
    // once (a dialog the page shows took it first, and did not use it): it
    // reaches the window's keys as it is pressed, and the page will never
    // answer it.
    GdkEvent* current = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(shortcuts_->gobj()));
    PageKey* awaited = awaitedKey();
    if (!current || !awaited || awaited->event != current)
        return;
    awaited->settled = true;
    answerTimer_.disconnect();
    releaseKeys();
}

void WindowKeys::actOnWindowKey(const Glib::RefPtr<Gtk::Shortcut>& command) {
    answerTimer_.disconnect();
    gtk_shortcut_action_activate(command->get_action()->gobj(), GTK_SHORTCUT_ACTION_EXCLUSIVE,
                                 GTK_WIDGET(view_.gobj()), command->get_arguments().gobj());
    // What was typed meanwhile goes to the place the command opened, once
    // it shows, or where the keys are.
    releaseKeys();
}

void WindowKeys::listenToPage(GtkWidget* page) {
    for (auto listened = listened_.begin(); listened != listened_.end();) {
        auto* other = static_cast<GtkWidget*>(g_weak_ref_get(&listened->page));
        if (other)
            g_object_unref(other);
        if (other == page)
            return;
        if (!other) {
            g_weak_ref_clear(&listened->page);
            listened = listened_.erase(listened);
        } else {
            ++listened;
        }
    }
    ListenedPage& listened = listened_.emplace_back();
    g_weak_ref_init(&listened.page, page);
    listened.answers = g_signal_connect(
        page, "user-message-received",
        G_CALLBACK(+[](WebKitWebView* view, WebKitUserMessage* message, gpointer data) -> gboolean {
            const auto answer = PageScripts::keyAnswerOf(message);
            if (!answer)
                return FALSE;
            static_cast<WindowKeys*>(data)->pageAnswered(GTK_WIDGET(view), answer->key, answer->control,
                                                         answer->alt, answer->used);
            // Another window may have given the page keys too.
            return FALSE;
        }),
        this);
    // Heard before WebKit shows the dialog, which it does once the signal's
    // handlers let it.
    listened.dialogs =
        g_signal_connect(page, "script-dialog",
                         G_CALLBACK(+[](WebKitWebView* view, WebKitScriptDialog*, gpointer data) -> gboolean {
                             static_cast<WindowKeys*>(data)->pageShowsDialog(GTK_WIDGET(view));
                             return FALSE;
                         }),
                         this);
}

// A page's handler that shows a dialog (alert(), confirm(), prompt(): a web
// app's "go to line" box) waits inside it until the user closes it, and the
// page's module can't answer the key before then. The dialog is the page's
// answer: the page used the key, whatever it does with the key's default
// once the dialog is closed, and the window opens nothing for it. What was
// typed after the key goes to the dialog, which takes the page's keys while
// it is up.
void WindowKeys::pageShowsDialog(GtkWidget* page) {
    PageKey* awaited = awaitedKey();
    if (!awaited || awaited->answered)
        return;
    auto* given = static_cast<GtkWidget*>(g_weak_ref_get(&awaited->page));
    if (given)
        g_object_unref(given);
    if (given != page)
        return;
    awaited->settled = true;
    answerTimer_.disconnect();
    releaseKeys();
}

void WindowKeys::noteKeysMoved(GtkWidget* focus) {
    for (PageKey& key : pageKeys_) {
        if (key.keysLeft)
            continue;
        GtkWidget* page = static_cast<GtkWidget*>(g_weak_ref_get(&key.page));
        key.keysLeft = !page || !focus || (focus != page && !gtk_widget_is_ancestor(focus, page));
        if (page)
            g_object_unref(page);
    }
}

void WindowKeys::holdKeys(Gtk::Widget& headedFor) {
    // The keys are on their way out of the page that had them.
    noteKeysMoved(headedFor.gobj());
    releasing_.disconnect();
    holdingKeys_ = true;
    countHeldFrames();
}

std::function<void()> WindowKeys::holdForCommand() {
    releasing_.disconnect();
    holdingKeys_ = true;
    commandHeld_ = true;
    countHeldFrames();
    return [this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.expired())
            return;
        commandHeld_ = false;
        releaseKeys();
    };
}

void WindowKeys::countHeldFrames() {
    // Should the keys' new place never show, they go on to where they are
    // after a while rather than wait for ever. It shows within a frame or
    // two; the while is counted in the window's frames, not in time, so
    // that a machine too busy to draw them in time still has its keys go to
    // the place they were meant for. A window hidden meanwhile draws no
    // frames: what was held waits for it to show again.
    constexpr int longestHoldFrames = 120;
    framesHeld_ = 0;
    if (!frameCount_)
        frameCount_ = view_.add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
            if (++framesHeld_ < longestHoldFrames || awaitedKey())
                return true;
            frameCount_ = 0;
            deliverHeldKeys(true);
            return false;
        });
}

void WindowKeys::stopCountingFrames() {
    if (frameCount_)
        view_.remove_tick_callback(frameCount_);
    frameCount_ = 0;
}

void WindowKeys::releaseKeys() {
    if (!holdingKeys_ || releasing_.connected())
        return;
    // Handed on from the main loop, not from inside the map or focus change
    // that ended the wait, and ahead of the events queued meanwhile, which
    // are held until then.
    releasing_ = Glib::signal_idle().connect(
        [this] {
            deliverHeldKeys(false);
            return false;
        },
        Glib::PRIORITY_HIGH);
}

void WindowKeys::deliverHeldKeys(bool anyway) {
    // A page answering a window key holds them until it has, or its time
    // is up.
    if (awaitedKey())
        return;
    if (!anyway) {
        // The target's map, when it comes, releases them, and the end of
        // the command that holds them.
        if (placePending_() || commandHeld_)
            return;
        // A control given the keys before it shows takes none until it does.
        Gtk::Window* window = this->window();
        Gtk::Widget* focus = window ? window->get_focus() : nullptr;
        if (focus && !focus->get_mapped()) {
            focusMapped_.disconnect();
            focusMapped_ = focus->signal_map().connect(sigc::track_obj(
                [this] {
                    focusMapped_.disconnect();
                    releaseKeys();
                },
                *this));
            return;
        }
    }
    stopCountingFrames();
    focusMapped_.disconnect();
    releasing_.disconnect();
    holdingKeys_ = false;
    commandHeld_ = false;
    const std::weak_ptr<bool> alive = alive_;
    // Each goes round the window as it would have when typed, so a held
    // command key acts in its turn; one that makes the keys wait again
    // (Ctrl+T typed ahead, or Ctrl+F into a page) holds the rest once more.
    while (!holdingKeys_ && !heldKeys_.empty()) {
        GdkEvent* event = heldKeys_.front();
        heldKeys_.pop_front();
        GdkSurface* surface = gdk_event_get_surface(event);
        if (surface && !gdk_surface_is_destroyed(surface)) {
            gboolean handled = FALSE;
            // GTK dispatches the events a surface reports through this
            // signal, as GDK does with the events it reads.
            g_signal_emit_by_name(surface, "event", event, &handled);
        }
        gdk_event_unref(event);
        // A key may have replaced the window's view (a profile switch).
        if (alive.expired())
            return;
    }
}

void WindowKeys::tabIntoPage(GtkWidget* page, bool backwards) {
    GWeakRef* held = g_new0(GWeakRef, 1);
    g_weak_ref_init(held, page);
    PageScripts::focusEdge(WEBKIT_WEB_VIEW(page), !backwards, [held, backwards](bool focused) {
        auto* view = static_cast<GtkWidget*>(g_weak_ref_get(held));
        g_weak_ref_clear(held);
        g_free(held);
        if (!view)
            return;
        // A page with nothing to focus passes the keys straight on, unless
        // they have moved elsewhere meanwhile.
        GtkRoot* root = gtk_widget_get_root(view);
        if (!focused && root && gtk_root_get_focus(root) == view)
            gtk_widget_child_focus(GTK_WIDGET(root), backwards ? GTK_DIR_TAB_BACKWARD : GTK_DIR_TAB_FORWARD);
        g_object_unref(view);
    });
}

GtkWidget* WindowKeys::webViewAround(GtkWidget* widget) {
    while (widget && !WEBKIT_IS_WEB_VIEW(widget))
        widget = gtk_widget_get_parent(widget);
    return widget;
}

}  // namespace orvo
