#include "window/BrowserTabColumn.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

#include <glibmm/main.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/text.h>
#include <gtkmm/window.h>

#include "core/BrowserTab.h"
#include "platform/Monitors.h"
#include "platform/SymbolIcons.h"
#include "window/BrowserPinnedTile.h"
#include "window/BrowserTabRow.h"
#include "window/GroupHeader.h"
#include "window/TabViewsStyle.h"
#include "kit/AccessibleName.h"

namespace orvo {

namespace {

void setClass(Gtk::Widget& widget, const char* name, bool on) {
    if (on)
        widget.add_css_class(name);
    else
        widget.remove_css_class(name);
}

constexpr std::size_t unlimited = std::numeric_limits<std::size_t>::max();
// Rows made in one go after the first frame: a few milliseconds of work, so
// the window keeps drawing frames while the rest of a long list is made.
constexpr std::size_t rowsPerBatch = 24;

// No more rows than fill the tallest screen can show in a first frame.
std::size_t rowsToFillScreen() {
    int tallest = 0;
    Monitors::forEach([&](GdkMonitor* monitor) {
        GdkRectangle area{};
        gdk_monitor_get_geometry(monitor, &area);
        tallest = std::max(tallest, area.height);
    });
    if (tallest <= 0)
        tallest = 2160;
    return static_cast<std::size_t>(tallest / (TabViewsStyle::rowHeight + BrowserTabColumn::listSpacing) + 1);
}

}  // namespace

BrowserTabColumn::BrowserTabColumn(BrowserStore& store,
                                   WindowState& state,
                                   std::function<void(const Profile&)> switchProfile)
    : switchProfile(std::move(switchProfile)), store_(store), state_(state), rowBudget_(rowsToFillScreen()) {
    TabViewsStyle::install();
    add_css_class("tab-column");
    if (store_.isPrivate())
        add_css_class("private");
    set_overflow(Gtk::Overflow::HIDDEN);
    set_hexpand(true);
    set_vexpand(true);

    content_.set_parent(*this);
    // GTK checks for children left behind before the wrapper of a widget it
    // disposes is deleted, so the content leaves as soon as disposal begins.
    signal_destroy().connect([this] { content_.unparent(); });
    content_.set_halign(Gtk::Align::FILL);

    buildNewTabButton();
    content_.append(newTab_);

    grid_.set_margin_top(4);
    grid_.set_margin_bottom(4);
    content_.append(grid_);

    today_.add_css_class("column-caption");
    today_.set_xalign(0);
    today_.set_margin_start(10);
    today_.set_margin_end(10);
    today_.set_margin_top(6);
    content_.append(today_);

    ungroupedCaption_.add_css_class("column-caption");
    ungroupedCaption_.set_xalign(0);
    ungroupedCaption_.set_hexpand(true);
    ungroupedCaption_.set_margin_start(10);
    ungroupedCaption_.set_margin_end(10);
    ungroupedCaption_.set_margin_top(8);
    list_.append(ungroupedCaption_);
    list_.set_valign(Gtk::Align::START);
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::EXTERNAL);
    scroller_.set_vexpand(true);
    scroller_.set_child(list_);
    // The keys go to the rows, and the column scrolls to the row that has
    // them: the scroll area is no stop of its own.
    scroller_.set_focusable(false);
    content_.append(scroller_);

    // The profile switcher's place: the window puts the switcher here.
    if (!store_.isPrivate()) {
        switcherPlace_ = std::make_unique<Gtk::Box>(Gtk::Orientation::VERTICAL);
        switcherPlace_->add_css_class("profile-switcher-place");
        content_.append(*switcherPlace_);
    }

    buildNarrowToggle();
    content_.append(narrowToggle_);

    // Up and Down go from row to row and header to header in the column's
    // order; GTK's own arrow moves go by distance on screen and stop on
    // close buttons.
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType modifiers) {
            const auto held =
                Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::ALT_MASK | Gdk::ModifierType::SHIFT_MASK;
            if ((modifiers & held) != Gdk::ModifierType{})
                return false;
            if (key == GDK_KEY_Up || key == GDK_KEY_KP_Up)
                return stepFocus(-1);
            if (key == GDK_KEY_Down || key == GDK_KEY_KP_Down)
                return stepFocus(1);
            return false;
        },
        false);
    add_controller(keys);

    firstFrame_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
        firstFrame_ = 0;
        onFirstFrame();
        return false;
    });
    store_.signalChanged().connect(sigc::mem_fun(*this, &BrowserTabColumn::update));
    state_.narrow.signalChanged().connect(sigc::mem_fun(*this, &BrowserTabColumn::updateNarrow));
    updateNarrow();
}

BrowserTabColumn::~BrowserTabColumn() {
    batches_.disconnect();
    // A column whose window went before its first frame: when the widget
    // itself is being finalized, its callbacks went with it.
    if (firstFrame_ && gobj())
        remove_tick_callback(firstFrame_);
    if (revealTick_ && gobj())
        remove_tick_callback(revealTick_);
    // The views kept by id are owned here, not by their containers.
    grid_.setTiles({});
    for (auto& [id, row] : rows_)
        list_.remove(*row);
    for (auto& [id, header] : headers_)
        list_.remove(*header);
    content_.unparent();
}

void BrowserTabColumn::buildNewTabButton() {
    // The image is its own 20-point circle; it draws the symbol centred.
    plus_.set_from_icon_name(SymbolIcons::iconName("plus", TabViewsStyle::plusSymbolSize));
    plus_.add_css_class("plus-circle");
    plus_.set_valign(Gtk::Align::CENTER);
    newTabLabel_.append(plus_);

    newTabTitle_.add_css_class("new-tab-title");
    newTabTitle_.set_xalign(0);
    newTabTitle_.set_hexpand(true);
    newTabTitle_.set_ellipsize(Pango::EllipsizeMode::END);
    newTabLabel_.append(newTabTitle_);
    newTabKey_.add_css_class("new-tab-key");
    newTabLabel_.append(newTabKey_);
    newTabLabel_.set_valign(Gtk::Align::CENTER);

    newTab_.set_child(newTabLabel_);
    newTab_.add_css_class("column-plain");
    newTab_.add_css_class("new-tab-button");
    newTab_.set_focus_on_click(false);
    newTab_.set_tooltip_text("New tab (Ctrl+T)");
    AccessibleName::set(newTab_, "New tab");
    // Unlike the key command, the button leaves the command bar closed.
    newTab_.signal_clicked().connect([this] { store_.newTab(std::nullopt, true); });
}

void BrowserTabColumn::buildNarrowToggle() {
    narrowSymbol_.set_from_icon_name(SymbolIcons::iconName("sidebar.left", TabViewsStyle::narrowSymbolSize));
    narrowLabel_.append(narrowSymbol_);
    narrowText_.set_xalign(0);
    narrowText_.set_ellipsize(Pango::EllipsizeMode::END);
    narrowLabel_.append(narrowText_);
    narrowLabel_.set_valign(Gtk::Align::CENTER);
    narrowToggle_.set_child(narrowLabel_);
    narrowToggle_.add_css_class("column-plain");
    narrowToggle_.add_css_class("narrow-toggle");
    narrowToggle_.set_focus_on_click(false);
    // Only the window's state changes: the stored setting is read when a
    // window is made, never written here.
    narrowToggle_.signal_clicked().connect([this] { state_.narrow.set(!state_.narrow.get()); });
}

void BrowserTabColumn::updateNarrow() {
    const bool narrow = state_.narrow.get();
    shownNarrow_ = narrow;

    setClass(newTab_, "narrow", narrow);
    newTabTitle_.set_visible(!narrow);
    newTabKey_.set_visible(!narrow);
    newTabLabel_.set_halign(narrow ? Gtk::Align::CENTER : Gtk::Align::FILL);

    today_.set_visible(!narrow);

    setClass(narrowToggle_, "narrow", narrow);
    narrowText_.set_visible(!narrow);
    narrowLabel_.set_halign(narrow ? Gtk::Align::CENTER : Gtk::Align::START);
    narrowToggle_.set_tooltip_text(narrow ? "Show tab titles" : "Show icons only");
    AccessibleName::set(narrowToggle_, narrow ? "Show tab titles" : "Narrow tabs");

    for (auto& [id, row] : rows_)
        row->setNarrow(narrow);
    for (auto& [id, header] : headers_)
        header->setNarrow(narrow);
    update();
}

BrowserTabColumn::Arrangement BrowserTabColumn::arrangement() const {
    Arrangement now;
    const auto& tabs = store_.tabs.get();
    now.tabs.reserve(tabs.size());
    for (const auto& tab : tabs)
        now.tabs.push_back({tab->id(), tab->isPinned.get(), tab->groupID.get()});
    for (const auto& group : store_.groups.get())
        now.groups.emplace_back(group.id, group.collapsed);
    now.active = store_.activeID.get();
    now.narrow = state_.narrow.get();
    return now;
}

void BrowserTabColumn::update() {
    // The store announces changes the column does not show (visits, the
    // shelf, closed tabs); the views move only when their arrangement did.
    Arrangement now = arrangement();
    if (now == arranged_)
        return;
    // Whatever selected another tab (a new tab, a key, a reopened tab, a
    // link handed over by the desktop), its row comes into sight once the
    // list has been laid out anew.
    if (!arranged_ || now.active != arranged_->active)
        revealing_ = now.active;
    // Rows placed before this change may stand elsewhere after it.
    revealLaidOut_ = false;
    if (revealing_)
        queue_allocate();
    // A change of selection alone (every tab operation that selects makes
    // one) marks two views and moves none.
    if (arranged_ && now.tabs == arranged_->tabs && now.groups == arranged_->groups &&
        now.narrow == arranged_->narrow) {
        const std::optional<Uuid> before = arranged_->active;
        arranged_ = std::move(now);
        markActive(before, false);
        markActive(arranged_->active, true);
        return;
    }
    arranged_ = std::move(now);
    const bool narrow = state_.narrow.get();
    updateTiles(narrow);
    updateList(narrow);
}

void BrowserTabColumn::markActive(const std::optional<Uuid>& tab, bool active) {
    if (!tab)
        return;
    if (auto* shown = row(*tab))
        shown->setActive(active);
    if (auto* shown = tile(*tab))
        shown->setActive(active);
}

void BrowserTabColumn::updateTiles(bool narrow) {
    const auto pinned = store_.pinned();
    const auto& active = store_.activeID.get();
    std::vector<BrowserPinnedTile*> order;
    order.reserve(pinned.size());
    std::unordered_set<Uuid> listed;
    for (const auto& tab : pinned) {
        auto& tile = tiles_[tab->id()];
        if (!tile)
            tile = std::make_unique<BrowserPinnedTile>(store_, tab, false);
        tile->setActive(active == tab->id());
        order.push_back(tile.get());
        listed.insert(tab->id());
    }
    // The grid lets go of the tiles it no longer shows before they go.
    grid_.setTiles(order);
    std::erase_if(tiles_, [&](const auto& entry) { return !listed.contains(entry.first); });
    grid_.setColumns(narrow ? 1 : pinnedColumns);
    grid_.set_visible(!order.empty());
}

BrowserTabRow* BrowserTabColumn::rowFor(const BrowserStore::TabPtr& tab, bool narrow, bool shown) {
    auto found = rows_.find(tab->id());
    if (found == rows_.end()) {
        // Before the first frame a hidden row waits, and the budget counts
        // shown rows only.
        if (rowBudget_ == 0 || (!firstFrameSeen_ && !shown)) {
            rowsPending_ = true;
            return nullptr;
        }
        if (rowBudget_ != unlimited)
            --rowBudget_;
        found = rows_.emplace(tab->id(), std::make_unique<BrowserTabRow>(store_, tab, false, narrow)).first;
    }
    BrowserTabRow& row = *found->second;
    row.setActive(store_.activeID.get() == tab->id());
    row.setNarrow(narrow);
    return &row;
}

void BrowserTabColumn::onFirstFrame() {
    firstFrameSeen_ = true;
    if (!rowsPending_) {
        rowBudget_ = unlimited;
        return;
    }
    // Idle callbacks run after the frame in progress has been drawn.
    batches_ = Glib::signal_idle().connect(
        [this] {
            makeRowsInBatches();
            return rowsPending_;
        },
        Glib::PRIORITY_DEFAULT_IDLE);
}

void BrowserTabColumn::makeRowsInBatches() {
    rowBudget_ = rowsPerBatch;
    updateList(state_.narrow.get());
    if (!rowsPending_)
        rowBudget_ = unlimited;
}

GroupHeader& BrowserTabColumn::headerFor(const BrowserStore::TabGroup& group, bool narrow) {
    auto& header = headers_[group.id];
    if (!header)
        header = std::make_unique<GroupHeader>(store_, group.id, narrow);
    header->setNarrow(narrow);
    return *header;
}

void BrowserTabColumn::updateList(bool narrow) {
    // Runs over every row on each change of order or membership: one pass
    // over the tabs sorts them into their groups, and rows already in place
    // are only looked at.
    const auto& groups = store_.groups.get();
    std::unordered_map<Uuid, std::vector<const BrowserStore::TabPtr*>> members;
    std::vector<const BrowserStore::TabPtr*> ungrouped;
    for (const auto& group : groups)
        members[group.id];
    for (const auto& tab : store_.tabs.get()) {
        if (tab->isPinned.get())
            continue;
        if (const auto& group = tab->groupID.get()) {
            // A tab of a group that has gone shows nowhere.
            if (auto it = members.find(*group); it != members.end())
                it->second.push_back(&tab);
        } else {
            ungrouped.push_back(&tab);
        }
    }

    std::vector<Gtk::Widget*> order;
    order.reserve(store_.tabs.get().size() + groups.size() + 1);
    std::size_t listedTabs = 0;
    rowsPending_ = false;
    auto place = [&](const BrowserStore::TabPtr& tab, bool visible, int indent) {
        BrowserTabRow* row = rowFor(tab, narrow, visible);
        if (!row)
            return;
        if (row->get_visible() != visible)
            row->set_visible(visible);
        row->set_margin_start(indent);
        order.push_back(row);
        ++listedTabs;
    };
    for (const auto& group : groups) {
        order.push_back(&headerFor(group, narrow));
        // A collapsed group keeps its rows, hidden, so expanding it shows
        // the same rows again.
        for (const auto* tab : members[group.id])
            place(*tab, !group.collapsed, narrow ? 0 : groupedIndent);
    }
    ungroupedCaption_.set_visible(!groups.empty() && !narrow && !ungrouped.empty());
    order.push_back(&ungroupedCaption_);
    for (const auto* tab : ungrouped)
        place(*tab, true, 0);

    // Rows and headers whose tab or group has gone leave the list. (A tab
    // still waiting for its row has none to leave.)
    if (rows_.size() > listedTabs) {
        std::unordered_set<Uuid> listed;
        for (const auto& [id, tabs] : members)
            for (const auto* tab : tabs)
                listed.insert((*tab)->id());
        for (const auto* tab : ungrouped)
            listed.insert((*tab)->id());
        std::erase_if(rows_, [&](auto& entry) {
            if (listed.contains(entry.first))
                return false;
            list_.remove(*entry.second);
            return true;
        });
    }
    if (headers_.size() > groups.size()) {
        std::erase_if(headers_, [&](auto& entry) {
            if (members.contains(entry.first))
                return false;
            list_.remove(*entry.second);
            return true;
        });
    }

    // Only views out of place move; the rest stay where they are. (GTK's
    // own links are compared: asking gtkmm for a parent or a sibling looks
    // up its wrapper.)
    GtkWidget* const list = GTK_WIDGET(list_.gobj());
    Gtk::Widget* previous = nullptr;
    for (Gtk::Widget* widget : order) {
        GtkWidget* const shown = widget->gobj();
        if (gtk_widget_get_parent(shown) != list) {
            if (previous)
                list_.insert_child_after(*widget, *previous);
            else
                list_.prepend(*widget);
        } else if (gtk_widget_get_prev_sibling(shown) != (previous ? previous->gobj() : nullptr)) {
            if (previous)
                list_.reorder_child_after(*widget, *previous);
            else
                list_.reorder_child_at_start(*widget);
        }
        previous = widget;
    }
}

bool BrowserTabColumn::stepFocus(int step) {
    auto* window = dynamic_cast<Gtk::Window*>(get_root());
    Gtk::Widget* focus = window ? window->get_focus() : nullptr;
    // A header's rename field keeps its keys.
    if (!focus || dynamic_cast<Gtk::Text*>(focus))
        return false;
    std::vector<Gtk::Widget*> stops;
    Gtk::Widget* from = nullptr;
    for (auto* child = list_.get_first_child(); child; child = child->get_next_sibling()) {
        if (!child->get_visible() || !child->get_focusable())
            continue;
        if (focus == child || focus->is_ancestor(*child))
            from = child;
        stops.push_back(child);
    }
    if (!from)
        return false;
    const std::ptrdiff_t to = (std::find(stops.begin(), stops.end(), from) - stops.begin()) + step;
    if (to < 0 || to >= static_cast<std::ptrdiff_t>(stops.size()))
        return false;
    return stops[static_cast<std::size_t>(to)]->grab_focus();
}

BrowserTabRow* BrowserTabColumn::row(const Uuid& tab) const {
    auto it = rows_.find(tab);
    return it == rows_.end() ? nullptr : it->second.get();
}

BrowserPinnedTile* BrowserTabColumn::tile(const Uuid& tab) const {
    auto it = tiles_.find(tab);
    return it == tiles_.end() ? nullptr : it->second.get();
}

GroupHeader* BrowserTabColumn::header(const Uuid& group) const {
    auto it = headers_.find(group);
    return it == headers_.end() ? nullptr : it->second.get();
}

Gtk::SizeRequestMode BrowserTabColumn::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

int BrowserTabColumn::contentMinimumWidth() const {
    int minimum = 0, natural = 0, ignored = 0;
    content_.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, ignored, ignored);
    return minimum;
}

void BrowserTabColumn::measure_vfunc(Gtk::Orientation orientation,
                                     int forSize,
                                     int& minimum,
                                     int& natural,
                                     int& minimumBaseline,
                                     int& naturalBaseline) const {
    minimumBaseline = naturalBaseline = -1;
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        // Asks for no width: the window decides it and the column clips.
        int ignored = 0;
        content_.measure(orientation, -1, ignored, natural, ignored, ignored);
        minimum = 0;
        return;
    }
    const int width = forSize < 0 ? -1 : std::max(forSize, contentMinimumWidth());
    int ignored = 0;
    content_.measure(orientation, width, minimum, natural, ignored, ignored);
}

void BrowserTabColumn::size_allocate_vfunc(int width, int height, int baseline) {
    content_.size_allocate(Gtk::Allocation(0, 0, std::max(width, contentMinimumWidth()), height), baseline);
    // Every row has its place now, and the scroll view its extent. The list
    // scrolls at the start of the next frame: moved while the window lays
    // out, it would be drawn before it is placed again.
    revealLaidOut_ = true;
    if (revealing_ && !revealTick_)
        revealTick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
            revealTick_ = 0;
            if (revealLaidOut_)
                revealSelected();
            return false;
        });
}

void BrowserTabColumn::revealSelected() {
    if (!revealing_)
        return;
    BrowserTabRow* shown = row(*revealing_);
    if (!shown) {
        // A pinned tab shows as a tile above the list; a row still to be
        // made comes with a later batch.
        const auto& tabs = store_.tabs.get();
        const bool waits = rowsPending_ && std::any_of(tabs.begin(), tabs.end(), [&](const auto& tab) {
                               return tab->id() == *revealing_ && !tab->isPinned.get();
                           });
        if (!waits)
            revealing_.reset();
        return;
    }
    // A row in a collapsed group has no place in the list to show.
    if (!shown->get_visible() || !shown->get_child_visible()) {
        revealing_.reset();
        return;
    }
    auto adjustment = scroller_.get_vadjustment();
    if (shown->get_height() <= 0 || adjustment->get_page_size() <= 0)
        return;
    graphene_rect_t bounds;
    if (!gtk_widget_compute_bounds(GTK_WIDGET(shown->gobj()), GTK_WIDGET(list_.gobj()), &bounds))
        return;
    revealing_.reset();
    // The least move that shows the whole row; none when it shows already.
    adjustment->clamp_page(bounds.origin.y, bounds.origin.y + bounds.size.height);
}

}  // namespace orvo
