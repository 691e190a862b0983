#include "window/BrowserView.h"

#include <algorithm>

#include "core/BookmarkStore.h"
#include "core/BrowserTab.h"
#include "core/DownloadStore.h"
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
#include "window/WindowKeys.h"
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
    keys_ = std::make_unique<WindowKeys>(*this, !store_.isPrivate(),
                                         [this] { return targetMapped_.connected(); });
}

BrowserView::~BrowserView() {
    focusWatch_.disconnect();
    targetMapped_.disconnect();
    targetGone_.disconnect();
    keys_.reset();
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
        keys_->detach();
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
        keys_->holdKeys(*target);
        targetMapped_ = target->signal_map().connect(sigc::track_obj(
            [this, why] {
                targetMapped_.disconnect();
                targetGone_.disconnect();
                keysToShown(why);
                if (!targetMapped_.connected())
                    keys_->releaseKeys();
            },
            *this));
        targetGone_ = target->signal_destroy().connect(sigc::track_obj(
            [this] {
                targetMapped_.disconnect();
                targetGone_.disconnect();
                keys_->releaseKeys();
            },
            *this));
        return;
    }
    movingKeys_ = true;
    if (movedWithKeys && window->get_focus() == target)
        window->unset_focus();
    giveKeys(*target);
    movingKeys_ = false;
    keys_->releaseKeys();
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

void BrowserView::watchFocus() {
    focusWatch_.disconnect();
    auto* window = dynamic_cast<Gtk::Window*>(get_root());
    if (!window)
        return;
    // The window's keys take the first look at every key (see WindowKeys.cpp).
    keys_->attach(*window);
    // GTK drops the focus when its widget is hidden or leaves the window,
    // and keys with no focus reach none of the window's own shortcuts.
    focusWatch_ = window->property_focus_widget().signal_changed().connect([this, window] {
        keys_->noteKeysMoved(window->get_focus() ? window->get_focus()->gobj() : nullptr);
        // A control given the keys before it shows (the command bar's field
        // as the bar opens) takes none until it does: what is typed
        // meanwhile waits for it.
        if (Gtk::Widget* focus = window->get_focus(); focus && !focus->get_mapped()) {
            keys_->holdKeys(*focus);
            keys_->releaseKeys();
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
            keys_->keyTakenAtOnce();
            run();
        };
    };
    add("find", opening([this] { state_.findOpen.update(true); }));
    add("toggle-assistant", opening([this] { state_.tavviOpen.set(!state_.tavviOpen.get()); }));
    add("side-by-side", opening([this] { store_.toggleSideBySide(); }));
    add("reader", opening([this] {
        // The reader shows once the page has given its article: what is
        // typed meanwhile waits for it.
        store_.toggleReader(keys_->holdForCommand());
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

}  // namespace orvo
