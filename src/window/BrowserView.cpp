#include "window/BrowserView.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include <gtkmm/eventcontrollerlegacy.h>
#include <webkit/webkit.h>

#include "core/BookmarkStore.h"
#include "core/BrowserTab.h"
#include "core/DownloadStore.h"
#include "core/PageScripts.h"
#include "core/Prefs.h"
#include "core/ProfileLook.h"
#include "core/ProfileStore.h"
#include "platform/Defaults.h"
#include "notch/AddressNotch.h"
#include "notch/AddressNotchBody.h"
#include "notch/BrowserFindBar.h"
#include "notch/CommandBar.h"
#include "assistant/PageGathering.h"
#include "assistant/SkillStore.h"
#include "assistant/TavviPanel.h"
#include "window/AssistantPlace.h"
#include "settings/ProfileSwitcher.h"
#include "settings/SiteInfoButton.h"
#include "window/BrowserFrame.h"
#include "window/BrowserPageCard.h"
#include "window/BrowserTopBar.h"
#include "window/BrowserTabColumn.h"
#include "kit/DeskStyle.h"
#include "kit/FocusRing.h"
#include "kit/KeyReturn.h"
#include "window/DownloadsButton.h"
#include "window/StoredDataNotice.h"
#include "window/UpdateAskPlace.h"
#include "updater/Updater.h"

namespace orvo {

namespace {

Color tintFor(const Profile& profile) {
    const auto& looks = ProfileLook::all();
    const int last = static_cast<int>(looks.size()) - 1;
    return looks[std::clamp(profile.color, 0, last)].frame;
}

// The window's rows and tiles take the kit's focus ring, which its buttons
// have from the kit.
const char* const sheet = R"(
.browser-scrim { background-color: rgba(0, 0, 0, 0.08); }
.browser-view .tab-row:focus-visible, .browser-view .pinned-tile:focus-visible,
.browser-view .group-header:focus-visible {
  outline: 2px solid alpha(currentColor, 0.85); outline-offset: -2px; }
)";

}  // namespace

BrowserView::BrowserView(BrowserStore& store,
                         std::function<void()> openPrivateWindow,
                         std::function<void(const Profile&)> switchProfile)
    : Glib::ObjectBase("OrvoBrowserView"),
      openPrivateWindow(std::move(openPrivateWindow)),
      switchProfile(std::move(switchProfile)),
      store_(store) {
    DeskStyle::addSheet("browser-view", sheet);
    state_.narrow.set(Prefs::boolean("narrowTabs", false));
    add_css_class("browser-view");
    if (store_.isPrivate())
        add_css_class("private");
    buildLayout();
    buildActions();
    buildShortcuts();
    catchHandedBackKeys();
}

BrowserView::~BrowserView() {
    focusWatch_.disconnect();
    targetMapped_.disconnect();
    targetGone_.disconnect();
    releasing_.disconnect();
    answerTimer_.disconnect();
    stopCountingFrames();
    focusMapped_.disconnect();
    if (auto* window = firstLook_->get_widget())
        window->remove_controller(firstLook_);
    for (GdkEvent* event : heldKeys_)
        gdk_event_unref(event);
    for (ListenedPage& listened : listened_) {
        if (auto* page = static_cast<GObject*>(g_weak_ref_get(&listened.page))) {
            g_signal_handler_disconnect(page, listened.handler);
            g_object_unref(page);
        }
        g_weak_ref_clear(&listened.page);
    }
    cardPlace_.remove(*card_);
}

void BrowserView::buildLayout() {
    set_hexpand(true);
    set_vexpand(true);

    frame_ = Gtk::make_managed<BrowserFrame>(store_.isPrivate(), tintFor(store_.profile()));
    frame_->set_hexpand(true);
    frame_->set_vexpand(true);
    set_child(*frame_);

    topBarPlace_.set_size_request(-1, topBarHeight);
    topBarPlace_.set_vexpand(false);
    topBar_ = Gtk::make_managed<BrowserTopBar>(store_, state_, openPrivateWindow);
    topBar_->set_hexpand(true);
    topBar_->setDownloadsView(*Gtk::make_managed<DownloadsButton>(store_.configuration().downloads()));
    topBarPlace_.append(*topBar_);
    content_.append(topBarPlace_);

    row_.set_spacing(gap);
    row_.set_margin_start(gap);
    row_.set_margin_end(gap);
    row_.set_margin_bottom(gap);
    row_.set_vexpand(true);
    content_.append(row_);

    columnPlace_.set_vexpand(true);
    columnPlace_.set_hexpand(false);
    columnPlace_.set_overflow(Gtk::Overflow::HIDDEN);
    row_.append(columnPlace_);
    columnWidth_ = std::make_unique<SpringValue>(columnPlace_, columnTargetWidth(), [this](double width) {
        columnPlace_.set_size_request(static_cast<int>(std::lround(width)), -1);
    });
    columnPlace_.set_size_request(columnTargetWidth(), -1);
    state_.narrow.signalChanged().connect(
        [this] { columnWidth_->animate(columnTargetWidth(), Motion::snappy); });
    column_ = Gtk::make_managed<BrowserTabColumn>(store_, state_, switchProfile);
    columnPlace_.append(*column_);
    if (auto* place = column_->profileSwitcherPlace()) {
        profileSwitcher_ = Gtk::make_managed<ProfileSwitcher>(store_, ProfileStore::shared(), state_.narrow.get(),
                                                              switchProfile);
        place->append(*profileSwitcher_);
        state_.narrow.signalChanged().connect(
            sigc::track_obj([this] { profileSwitcher_->setNarrow(state_.narrow.get()); }, *this));
    }

    cardPlace_.set_hexpand(true);
    cardPlace_.set_vexpand(true);
    row_.append(cardPlace_);

    // The assistant panel's place: a panel is made each time it opens, so it
    // starts from its greeting, and dropped once it has slid out.
    gathering_ = std::make_unique<PageGathering>();
    assistantPlace_ = Gtk::make_managed<AssistantPlace>(assistantWidth);
    assistantPlace_->set_vexpand(true);
    row_.append(*assistantPlace_);
    state_.tavviOpen.signalChanged().connect(sigc::mem_fun(*this, &BrowserView::updateAssistant));

    add_overlay(content_);
    set_measure_overlay(content_, true);

    scrim_.add_css_class("browser-scrim");
    scrim_.set_hexpand(true);
    scrim_.set_vexpand(true);
    scrim_.set_opacity(0.0);
    scrim_.set_can_target(false);
    auto tap = Gtk::GestureClick::create();
    tap->signal_released().connect([this](int, double, double) { state_.commandOpen.update(false); });
    scrim_.add_controller(tap);
    add_overlay(scrim_);
    scrimOpacity_ = std::make_unique<SpringValue>(
        scrim_, 0.0, [this](double value) { scrim_.set_opacity(std::clamp(value, 0.0, 1.0)); });
    state_.commandOpen.signalChanged().connect([this] {
        const bool open = state_.commandOpen;
        scrim_.set_can_target(open);
        scrimOpacity_->animate(open ? 1.0 : 0.0, Motion::open);
    });

    // The notch hangs from the top edge above everything else.
    notchPlace_.set_halign(Gtk::Align::CENTER);
    notchPlace_.set_valign(Gtk::Align::START);
    add_overlay(notchPlace_);
    signal_get_child_position().connect(sigc::mem_fun(*this, &BrowserView::placeNotch), false);
    notch_ = Gtk::make_managed<AddressNotch>(store_, state_, [this](const std::string& text) { ask(text); });
    notchPlace_.append(*notch_);
    // The update question, over everything in the bottom-leading corner.
    updateAsk_ = Gtk::make_managed<UpdateAskPlace>(store_.isPrivate(), Updater::shared());
    add_overlay(*updateAsk_);
    // Said in the window when stored bookmarks and settings can't be read or
    // written.
    storedDataNotice_ = Gtk::make_managed<StoredDataNotice>(Defaults::standard());
    add_overlay(*storedDataNotice_);
    auto siteInfo = std::make_unique<SiteInfoButton>(store_.permissions());
    siteInfo_ = siteInfo.get();
    siteInfo_->setTab(store_.active());
    notch_->setSiteInfoView(std::move(siteInfo));
    for (auto* signal : {&store_.activeID.signalChanged(), &store_.tabs.signalChanged()})
        signal->connect(sigc::track_obj([this] { siteInfo_->setTab(store_.active()); }, *this));

    card_ = std::make_unique<BrowserPageCard>(store_, state_.findOpen,
                                              [this](const std::string& text) { ask(text); });
    cardPlace_.append(*card_);

    // Every way something that held the keys goes, or another view takes
    // the card, passes through the one rule. These run after the card's and
    // the notch's own handlers, which were connected first.
    state_.commandOpen.signalChanged().connect([this] {
        commandTab_ = state_.commandOpen.get() ? store_.active() : nullptr;
        if (!state_.commandOpen.get())
            keysToShown(KeysAfter::closing);
    });
    // The command bar goes with the tab it opened over.
    store_.tabs.signalChanged().connect(sigc::track_obj(
        [this] {
            const auto& tabs = store_.tabs.get();
            auto tab = commandTab_.lock();
            if (state_.commandOpen.get() && (!tab || std::find(tabs.begin(), tabs.end(), tab) == tabs.end()))
                state_.commandOpen.update(false);
        },
        *this));
    state_.findOpen.signalChanged().connect(
        [this] { keysToShown(state_.findOpen.get() ? KeysAfter::opening : KeysAfter::closing); });
    card_->signalShownChanged().connect([this] {
        keysToShown(card_->shows() == BrowserPageCard::Shows::library ? KeysAfter::opening
                                                                      : KeysAfter::newView);
    });
    // Shown, the window has no keys yet: they go to what it shows, before
    // GTK gives them to its first control.
    signal_map().connect([this] { keysToShown(KeysAfter::closing); });

    signal_realize().connect(sigc::mem_fun(*this, &BrowserView::watchFocus));
    signal_unrealize().connect([this] {
        focusWatch_.disconnect();
        if (auto* window = firstLook_->get_widget())
            window->remove_controller(firstLook_);
    });
}

namespace {

bool within(const Gtk::Widget& focus, const Gtk::Widget* widget) {
    return widget && (&focus == widget || focus.is_ancestor(const_cast<Gtk::Widget&>(*widget)));
}

// Text fields take the keys with their text as it was, unselected.
void giveKeys(Gtk::Widget& target) {
    if (auto* entry = dynamic_cast<Gtk::Entry*>(&target))
        entry->grab_focus_without_selecting();
    else
        target.grab_focus();
}

}  // namespace

Gtk::Widget* BrowserView::keyTarget() {
    if (state_.commandOpen.get() && notch_->body())
        return &notch_->body()->commandBar().field();
    if (auto* bar = card_->findBar())
        return &bar->field();
    return card_->keyTarget();
}

bool BrowserView::keepsKeys(const Gtk::Widget& focus, KeysAfter why) {
    // A widget that has left the window (with a page's pop-up) keeps none.
    if (focus.get_root() != get_root())
        return false;
    if (notch_->body() && within(focus, &notch_->body()->commandBar()))
        return state_.commandOpen.get();
    if (why == KeysAfter::opening)
        return false;
    if (within(focus, assistantPanel()))
        return state_.tavviOpen.get();
    if (within(focus, card_.get())) {
        if (why == KeysAfter::closing)
            return card_->stillShows(focus);
        // Another page in the card: only the find bar, which moves with
        // the selection, keeps them.
        return within(focus, card_->findBar());
    }
    // The top bar, the tab column and the notch's pill keep them until the
    // card shows something new.
    return why == KeysAfter::closing;
}

void BrowserView::keysToShown(KeysAfter why) {
    auto* window = dynamic_cast<Gtk::Window*>(get_root());
    if (!window || movingKeys_)
        return;
    Gtk::Widget* target = keyTarget();
    Gtk::Widget* focus = window->get_focus();
    // A page the card moved into its new view while it held the keys (one
    // page becoming the left of two, or back) still holds them as GTK sees
    // it, but neither the page nor the containers it moved into were told:
    // the page takes keys believing itself unfocused, and Tab out of it
    // starts from where it was before. It is handed the keys afresh.
    const bool movedWithKeys = why == KeysAfter::newView && focus && focus == target;
    if (!movedWithKeys && focus && (within(*focus, target) || keepsKeys(*focus, why)))
        return;
    if (!target)
        return;
    // A view just put in place (the reader fading in, a new tab's command
    // bar) maps with its next frame, and GTK delivers no key to a focus that
    // is not mapped: until then the keys stay where they are, and what is
    // typed is held for the target (see catchHandedBackKeys).
    targetMapped_.disconnect();
    targetGone_.disconnect();
    if (!target->get_mapped()) {
        // What is typed meanwhile waits for it.
        holdKeys(*target);
        targetMapped_ = target->signal_map().connect(sigc::track_obj(
            [this, why] {
                targetMapped_.disconnect();
                targetGone_.disconnect();
                keysToShown(why);
                if (!targetMapped_.connected())
                    releaseKeys();
            },
            *this));
        targetGone_ = target->signal_destroy().connect(sigc::track_obj(
            [this] {
                targetMapped_.disconnect();
                targetGone_.disconnect();
                releaseKeys();
            },
            *this));
        return;
    }
    movingKeys_ = true;
    if (movedWithKeys && window->get_focus() == target)
        window->unset_focus();
    giveKeys(*target);
    movingKeys_ = false;
    releaseKeys();
}

std::vector<Gtk::Widget*> BrowserView::readingOrder() {
    // The top row reads from left to right: the bar's controls before its
    // gap, the notch hanging over the gap, then the bar's controls after it.
    auto [before, after] = topBar_->sides();
    std::vector<Gtk::Widget*> order{&columnPlace_};
    order.insert(order.end(), before.begin(), before.end());
    order.push_back(&notchPlace_);
    order.insert(order.end(), after.begin(), after.end());
    order.insert(order.end(), {&cardPlace_, assistantPlace_, updateAsk_, storedDataNotice_});
    return order;
}

// GTK moves Tab through a container's children by their place on screen,
// which puts the notch (an overlay over the top bar's middle) after the
// page, and it would take the top bar whole. The window keeps its own
// order instead, the order a sighted user reads it in (the tab column, the
// top row from left to right, the page, then the assistant panel), and goes
// round it itself: the window would otherwise drop the focus to wrap, and
// the window's one focus rule would then hand the keys straight back to the
// page.
bool BrowserView::focusInReadingOrder(GtkDirectionType direction) {
    std::vector<Gtk::Widget*> order = readingOrder();
    if (direction == GTK_DIR_TAB_BACKWARD)
        std::reverse(order.begin(), order.end());
    auto* window = dynamic_cast<Gtk::Window*>(get_root());
    Gtk::Widget* focus = window ? window->get_focus() : nullptr;
    // GTK moves the keys on of itself a frame after the widget holding them
    // has left the window, as if Tab were typed from nowhere: the page's own
    // pop-ups (a <select> list, a script's dialog), which WebKit takes out
    // of the page once they are answered, would leave the keys on the
    // window's first control. That is no Tab of the user's: the window's
    // one rule says where the keys go.
    if (focus && focus->get_root() != window) {
        keysToShown(KeysAfter::closing);
        Gtk::Widget* now = window->get_focus();
        if (now && now->get_root() == window)
            return true;
    }
    const auto from = std::find_if(order.begin(), order.end(),
                                   [&](Gtk::Widget* part) { return focus && within(*focus, part); });
    // On from the part holding the focus (inside it first), round the end
    // back to it; from nowhere, from the start.
    const std::size_t count = order.size();
    const std::size_t start = from == order.end() ? 0 : static_cast<std::size_t>(from - order.begin());
    for (std::size_t step = 0; step < count; ++step) {
        Gtk::Widget* part = order[(start + step) % count];
        const bool holdsFocus = from != order.end() && step == 0;
        if (!holdsFocus && (!part->is_drawable() || !part->is_sensitive()))
            continue;
        if (gtk_widget_child_focus(part->gobj(), direction))
            return true;
    }
    return false;
}

ReadingOrderFocus::ReadingOrderFocus() : Glib::ExtraClassInit(&ReadingOrderFocus::classInit) {}

void ReadingOrderFocus::classInit(void* klass, void*) {
    GTK_WIDGET_CLASS(klass)->focus = [](GtkWidget* widget, GtkDirectionType direction) -> gboolean {
        if (direction == GTK_DIR_TAB_FORWARD || direction == GTK_DIR_TAB_BACKWARD)
            if (auto* view =
                    dynamic_cast<BrowserView*>(Glib::ObjectBase::_get_current_wrapper(G_OBJECT(widget))))
                return view->focusInReadingOrder(direction);
        auto* parent = GTK_WIDGET_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(widget)));
        return parent->focus(widget, direction);
    };
}

BrowserView::PageKey::PageKey(GdkEvent* event, GtkWidget* page) : event(gdk_event_ref(event)) {
    g_weak_ref_init(&this->page, page);
}

BrowserView::PageKey::~PageKey() {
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
// through the reading order above) and then reports that Tab unused: the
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
// answered each key typed with Control or Alt. If the page used the key, what
// was held goes to the page, in order, as if nothing had waited; if it hands
// it back, the window acts and what was held goes to the place it opened. A
// page that does not answer in time (a busy one) loses the key: the window
// acts on it as its own, and the page's answer, when it comes, is dropped.
//
// A command that moves the keys (a new tab's command bar, the command bar
// over a page, the tab shown after a close) may move them onto something
// that shows only with the next frame, and GTK gives no key to a widget that
// is not mapped. Until it is, the keys typed are held here, in order, and
// handed to it once it has them, whole: neither the page they left nor
// anything else sees them first.
void BrowserView::catchHandedBackKeys() {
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
            if ((state & (Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::ALT_MASK)) != Gdk::ModifierType{})
                return false;
            auto* window = dynamic_cast<Gtk::Window*>(get_root());
            GtkWidget* focus = window && window->get_focus() ? window->get_focus()->gobj() : nullptr;
            // The keys of a popover, or of a page, go their own way.
            if (!focus || gtk_widget_get_native(focus) != GTK_NATIVE(window->gobj()) || webViewAround(focus))
                return false;
            const bool backwards = keyval == GDK_KEY_ISO_Left_Tab ||
                                   (state & Gdk::ModifierType::SHIFT_MASK) != Gdk::ModifierType{};
            if (!window->child_focus(backwards ? Gtk::DirectionType::TAB_BACKWARD : Gtk::DirectionType::TAB_FORWARD))
                return false;
            GtkWidget* landed = window->get_focus() ? window->get_focus()->gobj() : nullptr;
            if (landed && WEBKIT_IS_WEB_VIEW(landed))
                tabIntoPage(landed, backwards);
            return true;
        },
        false);
    add_controller(into);
}

bool BrowserView::firstLookAtKey(GdkEvent* event) {
    const GdkEventType type = gdk_event_get_event_type(event);
    if (type != GDK_KEY_PRESS && type != GDK_KEY_RELEASE)
        return false;
    auto* window = dynamic_cast<Gtk::Window*>(get_root());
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

Glib::RefPtr<Gtk::Shortcut> BrowserView::pageFirstCommand(GdkEvent* event) const {
    // As the key table matches it: the first exact match, else the first
    // that matches but for the keyboard's layout or a consumed modifier.
    Glib::RefPtr<Gtk::Shortcut> partial;
    for (guint i = 0; i < shortcuts_->get_n_items(); ++i) {
        auto shortcut = std::dynamic_pointer_cast<Gtk::Shortcut>(
            std::const_pointer_cast<Gtk::ShortcutController>(shortcuts_)->get_object(i));
        if (!shortcut)
            continue;
        const GdkKeyMatch match =
            gtk_shortcut_trigger_trigger(shortcut->get_trigger()->gobj(), event, FALSE);
        const bool waits = std::find(pageFirstCommands_.begin(), pageFirstCommands_.end(), shortcut) !=
                           pageFirstCommands_.end();
        if (match == GDK_KEY_MATCH_EXACT)
            return waits ? shortcut : nullptr;
        if (match == GDK_KEY_MATCH_PARTIAL && !partial)
            partial = waits ? shortcut : Glib::RefPtr<Gtk::Shortcut>();
    }
    return partial;
}

void BrowserView::waitForAnswer(GtkWidget* page, GdkEvent* event, const Glib::RefPtr<Gtk::Shortcut>& command) {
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

BrowserView::PageKey* BrowserView::awaitedKey() {
    for (PageKey& key : pageKeys_)
        if (key.command && !key.settled)
            return &key;
    return nullptr;
}

void BrowserView::pageAnswered(GtkWidget* page, const std::string& text, bool control, bool alt, bool used) {
    // The page answers its keys in order: this answer is that of the oldest
    // such key it was given and has not yet answered.
    const auto key = std::find_if(pageKeys_.begin(), pageKeys_.end(), [&](PageKey& given) {
        if (!given.command || given.answered || given.text != text || given.control != control || given.alt != alt)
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

void BrowserView::keyTakenAtOnce() {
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

void BrowserView::actOnWindowKey(const Glib::RefPtr<Gtk::Shortcut>& command) {
    answerTimer_.disconnect();
    gtk_shortcut_action_activate(command->get_action()->gobj(), GTK_SHORTCUT_ACTION_EXCLUSIVE, GTK_WIDGET(gobj()),
                                 command->get_arguments().gobj());
    // What was typed meanwhile goes to the place the command opened, once
    // it shows, or where the keys are.
    releaseKeys();
}

void BrowserView::listenToPage(GtkWidget* page) {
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
    listened.handler = g_signal_connect(
        page, "user-message-received",
        G_CALLBACK(+[](WebKitWebView* view, WebKitUserMessage* message, gpointer data) -> gboolean {
            const auto answer = PageScripts::keyAnswerOf(message);
            if (!answer)
                return FALSE;
            static_cast<BrowserView*>(data)->pageAnswered(GTK_WIDGET(view), answer->key, answer->control,
                                                          answer->alt, answer->used);
            // Another window may have given the page keys too.
            return FALSE;
        }),
        this);
}

void BrowserView::noteKeysMoved(GtkWidget* focus) {
    for (PageKey& key : pageKeys_) {
        if (key.keysLeft)
            continue;
        GtkWidget* page = static_cast<GtkWidget*>(g_weak_ref_get(&key.page));
        key.keysLeft = !page || !focus || (focus != page && !gtk_widget_is_ancestor(focus, page));
        if (page)
            g_object_unref(page);
    }
}

void BrowserView::holdKeys(Gtk::Widget& headedFor) {
    // The keys are on their way out of the page that had them.
    noteKeysMoved(headedFor.gobj());
    releasing_.disconnect();
    holdingKeys_ = true;
    countHeldFrames();
}

void BrowserView::holdForCommand() {
    releasing_.disconnect();
    holdingKeys_ = true;
    commandHeld_ = true;
    countHeldFrames();
}

void BrowserView::countHeldFrames() {
    // Should the keys' new place never show, they go on to where they are
    // after a while rather than wait for ever. It shows within a frame or
    // two; the while is counted in the window's frames, not in time, so
    // that a machine too busy to draw them in time still has its keys go to
    // the place they were meant for. A window hidden meanwhile draws no
    // frames: what was held waits for it to show again.
    constexpr int longestHoldFrames = 120;
    framesHeld_ = 0;
    if (!frameCount_)
        frameCount_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
            if (++framesHeld_ < longestHoldFrames || awaitedKey())
                return true;
            frameCount_ = 0;
            deliverHeldKeys(true);
            return false;
        });
}

void BrowserView::stopCountingFrames() {
    if (frameCount_)
        remove_tick_callback(frameCount_);
    frameCount_ = 0;
}

void BrowserView::releaseKeys() {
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

void BrowserView::deliverHeldKeys(bool anyway) {
    // A page answering a window key holds them until it has, or its time
    // is up.
    if (awaitedKey())
        return;
    if (!anyway) {
        // The target's map, when it comes, releases them, and the end of
        // the command that holds them.
        if (targetMapped_.connected() || commandHeld_)
            return;
        // A control given the keys before it shows takes none until it does.
        auto* window = dynamic_cast<Gtk::Window*>(get_root());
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

void BrowserView::tabIntoPage(GtkWidget* page, bool backwards) {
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

GtkWidget* BrowserView::webViewAround(GtkWidget* widget) {
    while (widget && !WEBKIT_IS_WEB_VIEW(widget))
        widget = gtk_widget_get_parent(widget);
    return widget;
}

void BrowserView::watchFocus() {
    focusWatch_.disconnect();
    auto* window = dynamic_cast<Gtk::Window*>(get_root());
    if (!window)
        return;
    // Every key of the window passes here first (see catchHandedBackKeys).
    if (firstLook_->get_widget() != window) {
        if (auto* other = firstLook_->get_widget())
            other->remove_controller(firstLook_);
        window->add_controller(firstLook_);
    }
    // GTK drops the focus when its widget is hidden or leaves the window,
    // and keys with no focus reach none of the window's own shortcuts.
    focusWatch_ = window->property_focus_widget().signal_changed().connect([this, window] {
        noteKeysMoved(window->get_focus() ? window->get_focus()->gobj() : nullptr);
        // A control given the keys before it shows (the command bar's field
        // as the bar opens) takes none until it does: what is typed
        // meanwhile waits for it.
        if (Gtk::Widget* focus = window->get_focus(); focus && !focus->get_mapped()) {
            holdKeys(*focus);
            releaseKeys();
        }
        if (window->get_focus() || !get_mapped() || gtk_widget_in_destruction(GTK_WIDGET(gobj())) ||
            gtk_widget_in_destruction(GTK_WIDGET(window->gobj())))
            return;
        keysToShown(KeysAfter::closing);
    });
    // Popovers, menus and windows opened over this one hand the keys back
    // to where they were; where that widget has gone, to what shows.
    KeyReturn::keep(*window, sigc::track_obj([this] { keysToShown(KeysAfter::closing); }, *this));
    // Where the keys moved the focus, the ring shows it for as long as the
    // keys are in use.
    FocusRing::keep(*window);
}

TavviPanel* BrowserView::assistantPanel() const {
    return dynamic_cast<TavviPanel*>(assistantPlace_->child());
}

void BrowserView::updateAssistant() {
    const bool open = state_.tavviOpen.get();
    if (!open) {
        assistantPlace_->setShown(false, Motion::snappy);
        keysToShown(KeysAfter::closing);
        return;
    }
    if (!tavvi_)
        return;
    auto* panel = Gtk::make_managed<TavviPanel>(store_, *tavvi_, SkillStore::shared(), *gathering_,
                                                state_.pendingQuestion,
                                                [this] { state_.tavviOpen.update(false); });
    panel->set_vexpand(true);
    assistantPlace_->setChild(panel);
    assistantPlace_->setShown(true, Motion::snappy);
    // Typing goes to the panel at once, without waiting for it to show.
    if (!state_.commandOpen.get())
        giveKeys(panel->field());
}

void BrowserView::setApplicationMenu(Glib::RefPtr<Gio::MenuModel> menu) {
    topBar_->setApplicationMenu(std::move(menu));
}

// The notch hangs from the top edge centred on the window, whatever the
// controls on either side of the bar do. Resting, it narrows evenly on both
// sides where the bar's free stretch around the middle is narrower than its
// width, so that it covers no control; it never narrows below what its pill
// needs, and a window narrower still has it over the controls, as it is
// drawn above them. Opening, it grows to its open width, where covering the
// bar is meant. The notch's spring runs between its resting and open
// widths; the same share of the way applies here.
bool BrowserView::placeNotch(Gtk::Widget* widget, Gdk::Rectangle& allocation) {
    if (widget != &notchPlace_)
        return false;
    const double width = get_width();
    const double middle = width / 2.0;
    int minimum = 0, natural = 0, ignored = 0;
    notchPlace_.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, ignored, ignored);

    const auto [left, right] = topBar_->freeSpan(*this);
    const double room = 2.0 * (std::min(middle - left, right - middle) - notchClearance);
    const double resting = std::min(AddressNotchBody::restingWidth, room);
    const double share = (natural - AddressNotchBody::restingWidth) /
                         (AddressNotchBody::openWidth - AddressNotchBody::restingWidth);
    double shown = resting + share * (AddressNotchBody::openWidth - resting);
    shown = std::clamp(shown, static_cast<double>(minimum), std::max(static_cast<double>(minimum), width));

    // As much room on either side, to the pixel.
    int w = static_cast<int>(std::lround(shown));
    if ((get_width() - w) % 2 != 0)
        w += w > minimum ? -1 : 1;
    int minimumHeight = 0, naturalHeight = 0;
    notchPlace_.measure(Gtk::Orientation::VERTICAL, w, minimumHeight, naturalHeight, ignored, ignored);
    allocation = Gdk::Rectangle((get_width() - w) / 2, 0, w, naturalHeight);
    return true;
}

int BrowserView::columnTargetWidth() const {
    return state_.narrow.get() ? narrowColumnWidth : columnWidth;
}

void BrowserView::ask(const std::string& text) {
    state_.commandOpen.update(false);
    state_.tavviOpen.update(true);
    state_.pendingQuestion.set(text);
}

void BrowserView::buildActions() {
    actions_ = Gio::SimpleActionGroup::create();
    auto add = [this](const char* name, std::function<void()> run) {
        actions_->add_action(name, [run = std::move(run)] { run(); });
    };
    auto withActive = [this](std::function<void(BrowserTab&)> run) {
        return [this, run = std::move(run)] {
            if (auto tab = store_.active())
                run(*tab);
        };
    };

    add("new-tab", [this] {
        store_.newTab(std::nullopt, true);
        state_.query.set("");
        state_.commandOpen.update(true);
    });
    add("close-tab", withActive([this](BrowserTab& tab) { store_.close(tab); }));
    add("reopen-closed", [this] { store_.reopenClosed(); });
    add("open-location", [this] {
        auto tab = store_.active();
        const bool wasOpen = state_.commandOpen.get();
        state_.query.set(tab && tab->url.get() ? tab->url.get()->absoluteString() : std::string());
        state_.commandOpen.update(true);
        // Open already, the bar takes the address as it does on opening:
        // all of it selected, so that typing replaces it.
        if (wasOpen && notch_->body())
            notch_->body()->commandBar().opened();
    });
    add("reload", withActive([](BrowserTab& tab) { tab.reload(); }));
    add("back", withActive([](BrowserTab& tab) { tab.goBack(); }));
    add("forward", withActive([](BrowserTab& tab) { tab.goForward(); }));
    // The commands of the keys a page may use first that open something.
    auto opening = [this](std::function<void()> run) {
        return [this, run = std::move(run)] {
            keyTakenAtOnce();
            run();
        };
    };
    add("find", opening([this] { state_.findOpen.update(true); }));
    add("toggle-assistant", opening([this] { state_.tavviOpen.set(!state_.tavviOpen.get()); }));
    add("side-by-side", opening([this] { store_.toggleSideBySide(); }));
    add("reader", opening([this] {
        // The reader shows once the page has given its article: what is
        // typed meanwhile waits for it.
        holdForCommand();
        store_.toggleReader([this, alive = std::weak_ptr<bool>(alive_)] {
            if (alive.expired())
                return;
            commandHeld_ = false;
            releaseKeys();
        });
    }));
    add("bookmark", withActive([this](BrowserTab& tab) {
            if (!store_.isPrivate())
                store_.bookmarks().toggle(tab.url.get(), tab.title());
        }));
    add("history", opening([this] { store_.librarySection.set(LibrarySection::history); }));
    add("bookmarks", opening([this] { store_.librarySection.set(LibrarySection::bookmarks); }));
    add("next-tab", [this] { selectNeighbourTab(1); });
    add("previous-tab", [this] { selectNeighbourTab(-1); });
    add("more-menu", [this] { topBar_->moreMenu().popup(); });
    add("zoom-in", withActive([](BrowserTab& tab) { tab.stepZoom(1); }));
    add("zoom-out", withActive([](BrowserTab& tab) { tab.stepZoom(-1); }));
    add("zoom-reset", withActive([](BrowserTab& tab) { tab.resetZoom(); }));
    // Any part of the window whose view let the keys go (a reader that came
    // or went) asks the window where they go now.
    add("keys-to-shown", [this] { keysToShown(KeysAfter::newContent); });
    add("escape", [this] {
        state_.commandOpen.update(false);
        state_.findOpen.update(false);
    });

    auto selectTab = Gio::SimpleAction::create("select-tab", Glib::VariantType("i"));
    selectTab->signal_activate().connect([this](const Glib::VariantBase& value) {
        store_.selectTab(Glib::VariantBase::cast_dynamic<Glib::Variant<int>>(value).get());
    });
    actions_->add_action(selectTab);

    // Switching profile by position exists in normal windows only.
    if (!store_.isPrivate()) {
        auto profile = Gio::SimpleAction::create("switch-profile", Glib::VariantType("i"));
        profile->signal_activate().connect([this](const Glib::VariantBase& value) {
            const int position = Glib::VariantBase::cast_dynamic<Glib::Variant<int>>(value).get();
            const auto profiles = ProfileStore::shared().profiles.get();
            const int count = std::min<int>(static_cast<int>(profiles.size()), 9);
            if (position < 1 || position > count)
                return;
            const Profile& chosen = profiles[static_cast<size_t>(position - 1)];
            if (chosen.id == store_.profile().id || !this->switchProfile)
                return;
            this->switchProfile(chosen);
        });
        actions_->add_action(profile);
    }
    insert_action_group("browser", actions_);
}

Glib::RefPtr<Gtk::Shortcut> BrowserView::addShortcut(Gtk::ShortcutController& keys,
                                                     const std::string& trigger,
                                                     const std::string& action,
                                                     const Glib::VariantBase& argument) {
    auto shortcut = Gtk::Shortcut::create(Gtk::ShortcutTrigger::parse_string(trigger),
                                          Gtk::NamedAction::create("browser." + action));
    if (argument.gobj())
        shortcut->set_arguments(argument);
    keys.add_shortcut(shortcut);
    return shortcut;
}

void BrowserView::buildShortcuts() {
    // The window's own keys are caught on their way down, before the page or
    // the focused control sees them: the keys that open, close or switch tabs
    // and windows or open the command bar, which a page must never hold (a
    // busy page would keep them waiting, and what the user typed after them
    // would go into the page), and the desktop's history, tab, reload and
    // menu keys, which a page (it takes plain and Alt arrows to scroll and
    // reports them handled) or a text field (Ctrl+Tab moves the focus out of
    // one) would keep too.
    windowKeys_ = Gtk::ShortcutController::create();
    windowKeys_->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    windowKeys_->set_scope(Gtk::ShortcutScope::LOCAL);
    // Every other key bubbles: a key typed into the page or a text field
    // reaches it first, and comes here only when it was not used there.
    shortcuts_ = Gtk::ShortcutController::create();
    shortcuts_->set_propagation_phase(Gtk::PropagationPhase::BUBBLE);
    shortcuts_->set_scope(Gtk::ShortcutScope::LOCAL);

    // Whose a key is first: the window's, as it is pressed; the page's or
    // the focused control's, and then the window's; or the same, but what
    // is typed after it waits while a page answers it, as the command opens
    // something or moves the keys (see catchHandedBackKeys).
    enum class First { window, page, pageThenHeld };
    struct Key {
        const char* trigger;
        const char* action;
        First first;
    };
    constexpr First window = First::window, page = First::page, held = First::pageThenHeld;
    const Key table[] = {
        {"<Control>t", "new-tab", window},
        {"<Control>w", "close-tab", window},
        {"<Control><Shift>t", "reopen-closed", window},
        {"<Control>l", "open-location", window},
        {"<Control>r", "reload", page},
        {"<Control>bracketleft", "back", page},
        {"<Control>bracketright", "forward", page},
        {"<Control>f", "find", held},
        {"<Control>j", "toggle-assistant", held},
        {"<Control><Alt>s", "side-by-side", held},
        {"<Control><Shift>r", "reader", held},
        {"<Control>d", "bookmark", page},
        {"<Control>h", "history", held},
        {"<Control><Alt>b", "bookmarks", held},
        // Zoom answers every form keyboards type its keys in: plus is
        // Shift and = on most of them, and the keypad has its own plus,
        // minus and 0 (with Num Lock off, its 0 is Insert, which stays so).
        {"<Control>equal", "zoom-in", page},
        {"<Control>plus", "zoom-in", page},
        {"<Control>KP_Add", "zoom-in", page},
        {"<Control>minus", "zoom-out", page},
        {"<Control>KP_Subtract", "zoom-out", page},
        {"<Control>0", "zoom-reset", page},
        {"<Control>KP_0", "zoom-reset", page},
        {"Escape", "escape", page},
        // The desktop's keys.
        {"<Alt>Left", "back", window},
        {"<Alt>Right", "forward", window},
        {"<Control>Tab", "next-tab", window},
        {"<Control>Page_Down", "next-tab", window},
        // Shift turns Tab into ISO_Left_Tab on X11.
        {"<Control><Shift>ISO_Left_Tab", "previous-tab", window},
        {"<Control><Shift>Tab", "previous-tab", window},
        {"<Control>Page_Up", "previous-tab", window},
        {"F5", "reload", window},
        {"F10", "more-menu", window},
    };
    for (const auto& [trigger, action, first] : table) {
        Gtk::ShortcutController& keys = first == window ? *windowKeys_ : *shortcuts_;
        std::vector<Glib::RefPtr<Gtk::Shortcut>> made{addShortcut(keys, trigger, action)};
        // With Shift held the key arrives as its capital, which a trigger
        // of the small letter does not match outside the web view.
        const std::string text = trigger;
        if (text.find("<Shift>") != std::string::npos && std::islower(static_cast<unsigned char>(text.back())) &&
            text.find('>') == text.size() - 2)
            made.push_back(addShortcut(keys,
                                       text.substr(0, text.size() - 1) +
                                           static_cast<char>(std::toupper(static_cast<unsigned char>(text.back()))),
                                       action));
        if (first == held)
            pageFirstCommands_.insert(pageFirstCommands_.end(), made.begin(), made.end());
    }
    // Tab selection by number, and profile switching (below), are the
    // window's too.
    for (int n = 1; n <= 9; ++n)
        addShortcut(*windowKeys_, "<Control>" + std::to_string(n), "select-tab",
                    Glib::Variant<int>::create(n));
    add_controller(windowKeys_);
    add_controller(shortcuts_);

    if (!store_.isPrivate()) {
        rebuildProfileShortcuts();
        ProfileStore::shared().profiles.signalChanged().connect(
            sigc::mem_fun(*this, &BrowserView::rebuildProfileShortcuts));
    }
}

std::vector<std::pair<std::string, std::string>> BrowserView::keyCommands() const {
    std::vector<std::pair<std::string, std::string>> list;
    for (const auto& controller : {windowKeys_, shortcuts_}) {
        auto model = std::const_pointer_cast<Gtk::ShortcutController>(controller);
        for (guint i = 0; i < model->get_n_items(); ++i) {
            auto shortcut = std::dynamic_pointer_cast<Gtk::Shortcut>(model->get_object(i));
            if (!shortcut)
                continue;
            auto action = std::dynamic_pointer_cast<Gtk::NamedAction>(shortcut->get_action());
            std::string name = action ? std::string(action->get_action_name()) : std::string();
            if (auto argument = shortcut->get_arguments(); argument.gobj())
                name += "(" + argument.print() + ")";
            list.emplace_back(shortcut->get_trigger()->to_string(), name);
        }
    }
    return list;
}

// Wraps around the ends, in the store's order, which is the column's
// (pinned tabs first).
void BrowserView::selectNeighbourTab(int step) {
    const auto& tabs = store_.tabs.get();
    const auto active = store_.active();
    if (tabs.size() < 2 || !active)
        return;
    const auto at = std::find(tabs.begin(), tabs.end(), active);
    if (at == tabs.end())
        return;
    const int count = static_cast<int>(tabs.size());
    const int next = ((static_cast<int>(at - tabs.begin()) + step) % count + count) % count;
    store_.select(*tabs[static_cast<size_t>(next)]);
}

void BrowserView::rebuildProfileShortcuts() {
    for (const auto& shortcut : profileShortcuts_)
        windowKeys_->remove_shortcut(shortcut);
    profileShortcuts_.clear();
    const auto count = std::min<size_t>(ProfileStore::shared().profiles.get().size(), 9);
    for (size_t position = 1; position <= count; ++position) {
        auto shortcut =
            Gtk::Shortcut::create(Gtk::ShortcutTrigger::parse_string("<Alt>" + std::to_string(position)),
                                  Gtk::NamedAction::create("browser.switch-profile"));
        shortcut->set_arguments(Glib::Variant<int>::create(static_cast<int>(position)));
        windowKeys_->add_shortcut(shortcut);
        profileShortcuts_.push_back(shortcut);
    }
}

}  // namespace orvo
