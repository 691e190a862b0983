/*
 * Shows the current tab as a single row: a place for the site button, the address, the reader and
 * bookmark toggles and a face, with loading dots laid over it during a load. setTab() moves the
 * subscription to the new tab and calls update(), which also runs on each change of that tab and
 * refreshes the address, the face, the toggles and the dots. Changes of the reader or the
 * bookmarks refresh only the toggles. Clicks go out to the store or to the `onOpen` callback.
 */
#include "notch/NotchRestingPill.h"

#include "core/BookmarkStore.h"
#include "core/Desk.h"
#include "platform/SymbolIcons.h"
#include "kit/DeskStyle.h"
#include "kit/AccessibleName.h"
#include "kit/ShownChanges.h"

namespace orvo {

namespace {

// The toggles' symbol size, as the sheet sets it.
constexpr int toggleSymbolSize = 12;

// SKY is not a CSS colour but a token, so this text has to pass through sheet() before GTK can use
// it.
const char* const sheetTemplate = R"(
.notch-pill { font-size: 13px; color: white; }
.notch-pill button.notch-address { background: none; border: none; box-shadow: none; color: inherit;
  padding: 0 8px; min-height: 30px; border-radius: 15px; }
.notch-pill button.notch-toggle { background: none; border: none; box-shadow: none; padding: 0;
  min-width: 26px; min-height: 26px; color: rgba(255, 255, 255, 0.6); }
.notch-pill button.notch-toggle.on { color: SKY; }
.notch-pill button.notch-toggle image { -gtk-icon-size: 12px; }
)";

std::string sheet() {
    return DeskStyle::withTokens(sheetTemplate);
}

void setIcon(Gtk::Image& image, const char* symbol) {
    ShownChanges::setIconName(image, SymbolIcons::iconName(symbol, toggleSymbolSize));
}

}  // namespace

// The order of the append() calls is the order on screen, from the start of the row to its end.
NotchRestingPill::NotchRestingPill(BrowserStore& store, std::function<void()> onOpen)
    : store_(store), onOpen_(std::move(onOpen)), face_(Mood::idle, 2.0, 0.5) {
    DeskStyle::addSheet("notch-resting-pill", sheet());
    add_css_class("notch-pill");
    set_size_request(-1, height);

    row_.set_spacing(8);
    row_.set_margin_start(6);
    row_.set_margin_end(12);
    row_.set_valign(Gtk::Align::FILL);
    set_child(row_);

    // The window puts the site information button here.
    siteInfoPlace_.set_valign(Gtk::Align::CENTER);
    row_.append(siteInfoPlace_);

    address_.set_single_line_mode(true);
    address_.set_ellipsize(Pango::EllipsizeMode::END);
    address_.set_xalign(0);
    address_.set_valign(Gtk::Align::CENTER);
    // The address stretches over the row's free middle, so all of it takes
    // the click that opens the command bar, and it is the pill's one stop
    // for the keys between the site button and the toggles.
    addressButton_.add_css_class("notch-address");
    addressButton_.set_has_frame(false);
    // A click with the mouse leaves the keyboard focus where it was; the button can still be
    // reached with the keys.
    addressButton_.set_focus_on_click(false);
    addressButton_.set_hexpand(true);
    addressButton_.set_valign(Gtk::Align::CENTER);
    addressButton_.set_child(address_);
    // The callback may be empty, and calling an empty std::function throws, hence the test here
    // and in the gesture below.
    addressButton_.signal_clicked().connect([this] {
        if (onOpen_)
            onOpen_();
    });
    row_.append(addressButton_);

    spacer_.set_size_request(8, -1);
    row_.append(spacer_);

    // The two icons are of different classes, so the pairs hold them as plain widgets and both
    // buttons share one setup.
    for (auto [button, icon] : {std::pair<Gtk::Button*, Gtk::Widget*>{&reader_, &readerIcon_},
                                std::pair<Gtk::Button*, Gtk::Widget*>{&bookmark_, &bookmarkIcon_}}) {
        button->add_css_class("notch-toggle");
        button->set_valign(Gtk::Align::CENTER);
        button->set_size_request(26, 26);
        button->set_focus_on_click(false);
        button->set_child(*icon);
        row_.append(*button);
    }
    // The two handlers only change the store. Redrawing the toggles is left to the store's signals
    // connected further down, so a change made elsewhere shows up in the same way.
    reader_.signal_clicked().connect([this] { store_.toggleReader(); });
    // `tab_` is read at the time of the click, so the handler follows setTab() without being
    // connected again.
    bookmark_.signal_clicked().connect([this] {
        if (tab_)
            store_.bookmarks().toggle(tab_->url.get(), tab_->title());
    });

    face_.set_valign(Gtk::Align::CENTER);
    row_.append(face_);

    // The whole row opens the command bar; the buttons keep their own clicks.
    auto click = Gtk::GestureClick::create();
    click->set_button(GDK_BUTTON_PRIMARY);
    // The second release of a double click arrives with `presses` at 2 and is ignored, so the bar
    // is opened once.
    click->signal_released().connect([this](int presses, double, double) {
        if (presses == 1 && onOpen_)
            onOpen_();
    });
    add_controller(click);

    // These connections are kept because the store can live longer than the pill; the destructor
    // has to cut them.
    readerChanged_ = store_.reader.signalChanged().connect([this] { updateButtons(); });
    bookmarksChanged_ = store_.bookmarks().signalItemsChanged().connect([this] { updateButtons(); });
}

// The handlers hold `this`, and the tab and the store may still send signals after the pill is
// gone.
NotchRestingPill::~NotchRestingPill() {
    tabChanged_.disconnect();
    readerChanged_.disconnect();
    bookmarksChanged_.disconnect();
}

// Accepts null, which leaves the pill connected to no tab. Setting the same tab again does
// nothing.
void NotchRestingPill::setTab(BrowserStore::TabPtr tab) {
    if (tab == tab_)
        return;
    // Without this the previous tab would go on triggering update() after the switch.
    tabChanged_.disconnect();
    tab_ = std::move(tab);
    if (tab_)
        tabChanged_ = tab_->changed.connect([this] { update(); });
    update();
}

std::string NotchRestingPill::shownHost(const BrowserTab& tab) {
    return tab.displayHost();
}

// The host and the path are escaped because they go into Pango markup: a bare ampersand, as in
// "/q&a", would make the whole string invalid. The host is drawn in medium weight and the path at
// half opacity.
std::string NotchRestingPill::addressMarkup(const BrowserTab& tab) {
    if (tab.isNewTab())
        return "<span alpha=\"50%\">" + Glib::Markup::escape_text(newTabText) + "</span>";
    return "<span weight=\"medium\">" + Glib::Markup::escape_text(shownHost(tab)) +
           "</span><span alpha=\"50%\">" + Glib::Markup::escape_text(tab.path()) + "</span>";
}

// The label returns its text without the markup, so this is the host and the path as one plain
// string.
std::string NotchRestingPill::addressText() const {
    return address_.get_text();
}

// The store has one reader for all its tabs, so the reader's tab is compared with this one; a
// reader open on another tab does not light the toggle here.
bool NotchRestingPill::isReading() const {
    const auto& reader = store_.reader.get();
    return tab_ && reader && reader->tab == tab_->id();
}

void NotchRestingPill::update() {
    if (!tab_)
        return;
    address_.set_markup(addressMarkup(*tab_));
    const auto& url = tab_->url.get();
    // The URL is dereferenced only for a tab that is not a new tab, which relies on such a tab
    // having one. The spoken label gives the full address, while the visible text is only the host
    // and the path.
    accessibleLabel_ = tab_->isNewTab() ? "Search or type a site" : "Address: " + url->absoluteString();
    AccessibleName::set(addressButton_, accessibleLabel_);
    face_.setMood(tab_->isLoading.get() ? Mood::thinking : Mood::idle);
    updateButtons();
    updateDots();
}

// Also called directly by the reader and bookmark signals, which can arrive before a tab is set,
// so it tests for one itself.
void NotchRestingPill::updateButtons() {
    if (!tab_)
        return;
    const bool page = !tab_->isNewTab();
    reader_.set_visible(page);
    // A private window has no bookmark toggle, even on a page.
    bookmark_.set_visible(page && !store_.isPrivate());

    const bool reading = isReading();
    readerIcon_.setShape(reading ? DrawnSymbol::Shape::bookOpenFilled : DrawnSymbol::Shape::bookOpen);
    if (reading)
        reader_.add_css_class("on");
    else
        reader_.remove_css_class("on");
    // Every change of the tab (each step of a load's progress) comes here.
    if (ShownChanges::setTooltip(reader_, reading ? "Exit Reader (Ctrl+Shift+R)" : "Reader (Ctrl+Shift+R)"))
        AccessibleName::set(reader_, reading ? "Exit Reader" : "Reader");

    // This one answer sets the star, its colour, the tooltip and the spoken name, so they cannot
    // disagree.
    const bool marked = store_.bookmarks().contains(tab_->url.get());
    setIcon(bookmarkIcon_, marked ? "star.fill" : "star");
    if (marked)
        bookmark_.add_css_class("on");
    else
        bookmark_.remove_css_class("on");
    if (ShownChanges::setTooltip(bookmark_, marked ? "Remove bookmark (Ctrl+D)" : "Bookmark this page (Ctrl+D)"))
        AccessibleName::set(bookmark_, marked ? "Remove bookmark" : "Bookmark this page");
}

// The dots exist only while the tab is loading: made on the first call during a load, fed with
// progress on each later one, and destroyed on the first call after it ends.
void NotchRestingPill::updateDots() {
    const bool loading = tab_ && tab_->isLoading.get();
    if (!loading) {
        if (dots_) {
            // Taken out of the overlay while the widget still exists; the reset() after it
            // destroys the widget.
            remove_overlay(*dots_);
            dots_.reset();
        }
        return;
    }
    if (!dots_) {
        dots_ = std::make_unique<BrowserLoadingDots>(tab_->progress.get(), dotCount);
        dots_->set_valign(Gtk::Align::END);
        dots_->set_halign(Gtk::Align::FILL);
        dots_->set_margin_start(10);
        dots_->set_margin_end(10);
        dots_->set_margin_bottom(4);
        add_overlay(*dots_);
    }
    dots_->setProgress(tab_->progress.get());
}

}  // namespace orvo
