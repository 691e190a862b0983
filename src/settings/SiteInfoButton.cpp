/*
 * Shows the state of the current tab's page as a round button and opens a popover with the
 * connection, tracker, permission and stored-data details. update() redraws both from the tab, the
 * stored permissions, the cached blocking_ flag and clearedHost_, the host last cleared from here.
 * Changes of the tab, the permissions or the setting call it, and so does opening the popover.
 * Clicks go the other way, to permissions_ or to the tab. Clearing and looking up stored data
 * answer through callbacks, which check life_ before they touch the button.
 */
#include "settings/SiteInfoButton.h"

#include "core/BrowserTab.h"
#include "core/Prefs.h"
#include "kit/DeskStyle.h"
#include "platform/Defaults.h"
#include "platform/SymbolIcons.h"
#include "kit/AccessibleName.h"
#include "kit/AccessibleState.h"
#include "kit/ShownChanges.h"

namespace orvo {

namespace {

using Kind = SitePermissions::Kind;
using Choice = SitePermissions::Choice;

constexpr std::array<Kind, 2> kindOrder{Kind::camera, Kind::microphone};
constexpr std::array<Choice, 3> choiceOrder{Choice::ask, Choice::allow, Choice::block};

// The button's symbol size, as the sheet sets it.
constexpr int symbolSize = 11;

const char* const sheet = R"(
button.site-info { background: rgba(255, 255, 255, 0.08); border: none; box-shadow: none; padding: 0;
  min-width: 26px; min-height: 26px; border-radius: 13px; }
button.site-info image { -gtk-icon-size: 11px; }
button.site-info.new-tab image { color: rgba(255, 255, 255, 0.6); }
button.site-info.secure image { color: rgb(108, 240, 194); }
button.site-info.insecure image { color: rgb(255, 181, 71); }
.site-info-panel { font-size: 13px; }
.site-info-panel .site-host { font-size: 16px; font-weight: 600; }
.site-info-panel .connection.secure { color: rgb(43, 138, 87); }
.site-info-panel .connection.insecure { color: rgb(176, 101, 15); }
.site-info-panel .tracker-symbol { color: rgb(31, 111, 209); }
.site-info-panel .tracker-title { font-weight: 500; }
.site-info-panel .tracker-detail { font-size: 12px; color: rgb(95, 99, 107); }
.site-info-panel .section-caption { font-size: 10px; font-weight: 500; font-family: monospace;
  letter-spacing: 1px; color: rgb(95, 99, 107); }
)";

void setClass(Gtk::Widget& widget, const char* name, bool on) {
    if (on)
        widget.add_css_class(name);
    else
        widget.remove_css_class(name);
}

std::string kindTitle(Kind kind) {
    return kind == Kind::camera ? "Camera" : "Microphone";
}

const char* kindSymbol(Kind kind) {
    return kind == Kind::camera ? "video" : "mic";
}

const char* choiceTitle(Choice choice) {
    switch (choice) {
        case Choice::ask:
            return "Ask";
        case Choice::allow:
            return "Allow";
        case Choice::block:
            return "Block";
    }
    return "Ask";
}

std::size_t indexOf(Kind kind) {
    return kind == Kind::camera ? 0 : 1;
}

std::size_t indexOf(Choice choice) {
    // Used as the index into a row's choices, so the enumerators have to run from 0 to 2 with ask
    // at 0: buildKindRow() takes choices[0] as the head of the group.
    return static_cast<std::size_t>(choice);
}

}  // namespace

// Keeps a reference to `permissions`, which has to outlive the button.
SiteInfoButton::SiteInfoButton(SitePermissions& permissions) : permissions_(permissions) {
    DeskStyle::addSheet("site-info-button", sheet);
    set_valign(Gtk::Align::CENTER);

    button_.add_css_class("site-info");
    button_.set_focus_on_click(false);
    button_.set_size_request(26, 26);
    symbol_.set_halign(Gtk::Align::CENTER);
    button_.set_child(symbol_);
    // Parented by hand, like the popover below, so the destructor has to unparent both.
    button_.set_parent(*this);
    button_.signal_clicked().connect([this] { toggle(); });

    buildPanel();
    popover_.set_child(panel_);
    popover_.set_position(Gtk::PositionType::BOTTOM);
    popover_.set_parent(*this);
    // The page's state, the stored choices and what the site has stored may
    // have changed while the popover was closed: it is brought up to date
    // whenever it opens.
    popover_.signal_show().connect([this] {
        update();
        lookAtStoredData();
    });

    permissionsChanged_ = permissions_.signalChanged().connect([this] { update(); });
    // The setting is read once and then followed, not read from the
    // database on every change of tab; a change made in the settings shows
    // at once.
    blocking_ = Prefs::boolean(blockTrackersKey, true);
    // The flag is refreshed before update(), which reads blocking_ and not the setting itself.
    blockingChanged_ = Defaults::standard().onChange(blockTrackersKey, [this] {
        blocking_ = Prefs::boolean(blockTrackersKey, true);
        update();
    });
    update();
}

// The connections go first: their handlers use this object and its widgets, and none may run while
// the two children are being taken off.
SiteInfoButton::~SiteInfoButton() {
    tabChanged_.disconnect();
    permissionsChanged_.disconnect();
    blockingChanged_.disconnect();
    popover_.unparent();
    button_.unparent();
}

void SiteInfoButton::buildPanel() {
    panel_.add_css_class("site-info-panel");
    panel_.set_margin_start(18);
    panel_.set_margin_end(18);
    panel_.set_margin_top(18);
    panel_.set_margin_bottom(18);
    // 360 wide in all, padding included.
    panel_.set_size_request(360 - 2 * 18, -1);

    host_.add_css_class("site-host");
    host_.set_xalign(0);
    host_.set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    header_.append(host_);
    connection_.add_css_class("connection");
    connection_.append(connectionSymbol_);
    connectionText_.set_xalign(0);
    connection_.append(connectionText_);
    header_.append(connection_);
    panel_.append(header_);

    panel_.append(trackerDivider_);
    trackerSymbol_.set_from_icon_name(SymbolIcons::iconName("shield.lefthalf.filled"));
    trackerSymbol_.add_css_class("tracker-symbol");
    tracker_.append(trackerSymbol_);
    trackerTitle_.add_css_class("tracker-title");
    trackerTitle_.set_xalign(0);
    trackerDetail_.add_css_class("tracker-detail");
    trackerDetail_.set_xalign(0);
    trackerText_.append(trackerTitle_);
    trackerText_.append(trackerDetail_);
    tracker_.append(trackerText_);
    tracker_.set_valign(Gtk::Align::CENTER);
    panel_.append(tracker_);

    panel_.append(permissionsDivider_);
    permissionsCaption_.add_css_class("section-caption");
    permissionsCaption_.set_xalign(0);
    panel_.append(permissionsCaption_);
    for (Kind kind : kindOrder)
        buildKindRow(kind);

    panel_.append(clearDivider_);
    clear_.set_label(clearTitle);
    clear_.signal_clicked().connect([this] { clearSiteData(); });
    clearRow_.append(clear_);
    panel_.append(clearRow_);
}

void SiteInfoButton::buildKindRow(Kind kind) {
    KindRow& row = kinds_[indexOf(kind)];
    row.symbol.set_from_icon_name(SymbolIcons::iconName(kindSymbol(kind)));
    row.row.append(row.symbol);
    row.title.set_text(kindTitle(kind));
    row.title.set_margin_start(6);
    row.row.append(row.title);
    row.spacer.set_hexpand(true);
    row.row.append(row.spacer);
    row.segments.add_css_class("linked");
    row.segments.set_homogeneous(true);
    row.segments.set_size_request(180, -1);
    AccessibleName::set(row.segments, kindTitle(kind));
    for (Choice choice : choiceOrder) {
        Gtk::ToggleButton& segment = row.choices[indexOf(choice)];
        segment.set_label(choiceTitle(choice));
        segment.set_focus_on_click(false);
        // Ask heads the group and the other two join it, so that turning one on turns the others
        // off. The head is not put in a group with itself.
        if (choice != Choice::ask)
            segment.set_group(row.choices[0]);
        AccessibleState::readAsChoice(segment);
        // Clicked, not toggled: a click on the segment already shown still
        // stores the choice, and setting the segments from the model stores
        // nothing.
        segment.signal_clicked().connect([this, kind, choice] { choose(kind, choice); });
        row.segments.append(segment);
    }
    row.row.set_valign(Gtk::Align::CENTER);
    row.row.append(row.segments);
    panel_.append(row.row);
}

Gtk::ToggleButton& SiteInfoButton::segment(Kind kind, Choice choice) {
    return kinds_[indexOf(kind)].choices[indexOf(choice)];
}

void SiteInfoButton::setTab(BrowserStore::TabPtr tab) {
    if (tab == tab_)
        return;
    // The old tab's signal is let go before the pointer changes, so a tab no longer shown can't
    // cause updates. With a null tab nothing is connected again and the button falls back to the
    // new-tab look.
    tabChanged_.disconnect();
    tab_ = std::move(tab);
    if (tab_)
        tabChanged_ = tab_->changed.connect([this] { update(); });
    update();
}

// The full host, used as the key for permissions and for clearing. It is empty when the tab has no
// address or the address has no host.
std::string SiteInfoButton::siteHost(const BrowserTab& tab) {
    const auto& url = tab.url.get();
    return url ? url->host().value_or("") : std::string();
}

std::string SiteInfoButton::shownHost(std::string_view host) {
    if (host.starts_with("www."))
        host.remove_prefix(4);
    return std::string(host);
}

void SiteInfoButton::update() {
    const bool newTab = !tab_ || tab_->isNewTab();
    const bool secure = tab_ && tab_->isSecure();
    const std::string host = tab_ ? siteHost(*tab_) : std::string();
    const std::string shown = shownHost(host);

    // Exactly one of the three classes is on after these calls, and the sheet colours the symbol
    // by it. The new-tab state wins: a secure new tab still gets only "new-tab".
    setClass(button_, "new-tab", newTab);
    setClass(button_, "secure", !newTab && secure);
    setClass(button_, "insecure", !newTab && !secure);
    ShownChanges::setIconName(symbol_, SymbolIcons::iconName(newTab   ? "magnifyingglass"
                                                             : secure ? "lock.fill"
                                                                      : "exclamationmark.triangle.fill",
                                                             symbolSize));
    ShownChanges::setTooltip(button_, newTab ? "Search" : "Site info");
    accessibleLabel_ = newTab ? "Search" : "Site info for " + shown;
    AccessibleName::set(button_, accessibleLabel_);
    // A page can turn into a new tab while the popover is open. There is then no site to describe,
    // and toggle() would not close it, as it returns early on a new tab.
    if (newTab && popover_.get_visible())
        popover_.popdown();

    host_.set_text(shown);
    setClass(connection_, "secure", secure);
    setClass(connection_, "insecure", !secure);
    ShownChanges::setIconName(connectionSymbol_,
                              SymbolIcons::iconName(secure ? "lock.fill" : "exclamationmark.triangle.fill"));
    connectionText_.set_text(secure ? "Connection is secure" : "Connection isn't secure");

    // The line tells what the setting does; with blocking off there is
    // nothing to tell.
    trackerDivider_.set_visible(blocking_);
    tracker_.set_visible(blocking_);

    for (Kind kind : kindOrder) {
        // Asked with the full host, the same key choose() stores under, and not with the shortened
        // one.
        const Choice chosen = permissions_.choice(kind, host);
        for (Choice choice : choiceOrder)
            segment(kind, choice).set_active(choice == chosen);
    }

    // The mark holds for one host. After clearing a.example, a tab on b.example has the button
    // ready again, and going back to a.example shows it as cleared until a look finds new data or
    // another host is cleared.
    const bool cleared = clearedHost_ && *clearedHost_ == host;
    clear_.set_label(cleared ? clearedTitle : clearTitle);
    clear_.set_sensitive(!cleared);
}

void SiteInfoButton::toggle() {
    if (!tab_ || tab_->isNewTab())
        return;
    if (popover_.get_visible())
        popover_.popdown();
    else
        popover_.popup();
}

void SiteInfoButton::choose(Kind kind, Choice choice) {
    if (!tab_)
        return;
    // The segments are not set here; update() does that when permissions_ signals a change.
    permissions_.set(choice, kind, siteHost(*tab_));
}

void SiteInfoButton::lookAtStoredData() {
    if (!tab_ || !clearedHost_ || *clearedHost_ != siteHost(*tab_))
        return;
    const std::string host = *clearedHost_;
    // Numbers this look so that a late answer can be told apart. Look 1 starts, a clear finishes
    // and moves the counter to 2; the answer to look 1 then compares 1 with 2 and is dropped, so
    // it can't undo the newer mark.
    const unsigned asked = ++dataLookups_;
    tab_->holdsSiteData(host, [life = life_.weak(), host, asked](bool holds) {
        auto* self = life.get();
        // A clear or another look that ended since has the newer answer.
        if (!self || !holds || asked != self->dataLookups_ || self->clearedHost_ != host)
            return;
        self->clearedHost_.reset();
        self->update();
    });
}

void SiteInfoButton::clearSiteData() {
    if (!tab_)
        return;
    // Taken at the click: the tab may be on another site by the time the clearing ends, and the
    // mark must name the host that was cleared.
    const std::string host = siteHost(*tab_);
    std::weak_ptr<BrowserTab> weakTab = tab_;
    tab_->clearSiteData(host, [life = life_.weak(), weakTab, host](bool cleared) {
        auto* self = life.get();
        // A failed clear leaves the button as it is, ready to be pressed again, and the page isn't
        // reloaded.
        if (!self || !cleared)
            return;
        ++self->dataLookups_;
        self->clearedHost_ = host;
        self->update();
        // Reloads the tab the clearing was asked for, not tab_, which may be another one by now; a
        // tab closed meanwhile is passed over.
        if (auto tab = weakTab.lock())
            tab->reload();
    });
}

void SiteInfoButton::measure_vfunc(Gtk::Orientation orientation,
                                   int forSize,
                                   int& minimum,
                                   int& natural,
                                   int& minimumBaseline,
                                   int& naturalBaseline) const {
    button_.measure(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
}

void SiteInfoButton::size_allocate_vfunc(int width, int height, int baseline) {
    button_.size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
    // GTK leaves it to a popover's parent to present it again on allocation; without this an open
    // popover would not follow the button when the layout moves it.
    popover_.present();
}

}  // namespace orvo
