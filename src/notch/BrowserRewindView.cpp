/*
 * Shows today's latest visits as a row of dots with a shorter list, newest first, below it. Any
 * change to the store's visits rebuilds both from one snapshot of the day. Pointing at a dot marks
 * a visit as hovered, which sets the time in the header and lights the matching row. A click on a
 * dot or a row rewinds the store to that visit and then dismisses the view.
 */
#include "notch/BrowserRewindView.h"

#include "core/Desk.h"
#include "core/FaviconStore.h"
#include "core/SiteColor.h"
#include "kit/DeskStyle.h"
#include "kit/SiteIcon.h"
#include "platform/Dates.h"

namespace orvo {

namespace {

// SKY is a token, not a CSS colour, so the text must pass through DeskStyle::withTokens() before
// use. Rows light up through the lit class that updateHover() sets; there is no rule for the
// pointer being over a row.
const char* const sheetTemplate = R"(
.rewind-view { background-color: BLACK; color: white; padding: 14px; }
.rewind-view label.rewind-heading { font-family: monospace; font-size: 10px; font-weight: 500;
  letter-spacing: 1px; color: rgba(255, 255, 255, 0.6); }
.rewind-view label.rewind-time { font-family: "Doto"; font-size: 16px; font-weight: 900; color: SKY; }
.rewind-view button.rewind-row { background: none; border: none; box-shadow: none; outline: none;
  padding: 0 8px; margin: 0; min-height: 32px; border-radius: 10px; color: white; transition: none; }
.rewind-view button.rewind-row.lit { background-color: rgba(255, 255, 255, 0.08); }
.rewind-view button.rewind-row label.rewind-row-title { font-size: 13px; }
.rewind-view button.rewind-row label.rewind-row-time { font-family: "Doto"; font-size: 12px;
  font-weight: 900; color: rgba(255, 255, 255, 0.55); }
)";

// An address without a host gives an empty string, for the icon and the dot's colour alike.
std::string hostOf(const Url& url) {
    return url.host().value_or("");
}

}  // namespace

// One row of the list: the site's icon, the title and the time.
struct BrowserRewindView::Row {
    // The widgets are plain members, so the row must stay alive as long as its button is in the
    // list.
    Gtk::Button button;
    Gtk::Box label{Gtk::Orientation::HORIZONTAL, 10};
    SiteIcon icon;
    Gtk::Label title;
    Gtk::Label time;
    // A copy, compared with the hovered visit to decide whether the row is lit.
    Visit visit;

    Row(const Visit& shownVisit, FaviconStore& icons)
        : icon(hostOf(shownVisit.url), 14, false, icons), visit(shownVisit) {
        button.add_css_class("rewind-row");
        button.set_has_frame(false);
        button.set_focus_on_click(false);
        button.set_size_request(-1, 32);
        icon.set_valign(Gtk::Align::CENTER);
        title.add_css_class("rewind-row-title");
        // Set as plain text, so characters such as & or < in a page's title are not read as
        // markup.
        title.set_text(visit.title);
        title.set_single_line_mode(true);
        // The title takes the spare width and is cut at its end, which keeps the time whole at the
        // right.
        title.set_ellipsize(Pango::EllipsizeMode::END);
        title.set_xalign(0);
        title.set_hexpand(true);
        time.add_css_class("rewind-row-time");
        time.set_text(Dates::timeOfDay(visit.date));
        label.set_valign(Gtk::Align::CENTER);
        label.append(icon);
        label.append(title);
        label.append(time);
        button.set_child(label);
    }
};

BrowserRewindView::BrowserRewindView(BrowserStore& store, std::function<void()> dismiss)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 12),
      store_(store),
      dismiss_(std::move(dismiss)),
      dots_(width - 2 * margin) {
    DeskStyle::addSheet("browser-rewind-view", DeskStyle::withTokens(sheetTemplate));
    add_css_class("rewind-view");
    set_size_request(width, -1);
    set_halign(Gtk::Align::START);

    heading_.add_css_class("rewind-heading");
    heading_.set_text(title);
    heading_.set_hexpand(true);
    heading_.set_xalign(0);
    time_.add_css_class("rewind-time");
    heading_.set_valign(Gtk::Align::CENTER);
    time_.set_valign(Gtk::Align::CENTER);
    header_.append(heading_);
    header_.append(time_);
    append(header_);

    dots_.set_halign(Gtk::Align::START);
    // A dot's index is its place in shown_, because update() builds the dots from it in the same
    // order. That match has to hold for all three handlers.
    dots_.onEnter = [this](int index) { setHovered(shown_.at(static_cast<std::size_t>(index))); };
    dots_.onLeave = [this](int index) {
        // Only the dot that is still the hovered one lets go of it, whatever
        // order the crossings between two dots arrive in.
        if (hovered_ == shown_.at(static_cast<std::size_t>(index)))
            setHovered(std::nullopt);
    };
    dots_.onClick = [this](int index) { pick(shown_.at(static_cast<std::size_t>(index))); };
    append(dots_);

    append(list_);

    visitsChanged_ = store_.visits.signalChanged().connect([this] { update(); });
    update();
}

BrowserRewindView::~BrowserRewindView() {
    // The store is only referenced and may outlive the view, so its signal must let go of it.
    visitsChanged_.disconnect();
}

// Keeps the end of the day's visits, in their order. With five more than shownLimit, from is 5 and
// the first five are left out.
std::vector<BrowserRewindView::Visit> BrowserRewindView::shown(const std::vector<Visit>& today) {
    // The sizes are unsigned: without the comparison, a short day would wrap round to a huge
    // start.
    const std::size_t from = today.size() > shownLimit ? today.size() - shownLimit : 0;
    return {today.begin() + static_cast<std::ptrdiff_t>(from), today.end()};
}

// Walks from the back, so visits A, B, C come out as C, B, A, stopping at listLimit. An empty day
// gives an empty list.
std::vector<BrowserRewindView::Visit> BrowserRewindView::listed(const std::vector<Visit>& shownVisits) {
    std::vector<Visit> newest;
    for (auto it = shownVisits.rbegin(); it != shownVisits.rend() && newest.size() < listLimit; ++it)
        newest.push_back(*it);
    return newest;
}

// Rebuilds everything rather than patching it, so the dots, the rows and the two visit lists come
// from the same reading of the store.
void BrowserRewindView::update() {
    shown_ = shown(store_.todayVisits());
    listed_ = listed(shown_);

    std::vector<RewindDots::Dot> dots;
    dots.reserve(shown_.size());
    for (const auto& visit : shown_)
        dots.push_back({SiteColor::of(hostOf(visit.url)), visit.title});
    dots_.setDots(std::move(dots));

    // The buttons leave the list before clear() destroys the rows that own them.
    for (auto& row : rows_)
        list_.remove(row->button);
    rows_.clear();
    FaviconStore& icons = FaviconStore::forWindow(store_.isPrivate());
    for (const auto& visit : listed_) {
        auto row = std::make_unique<Row>(visit, icons);
        // The handler holds its own copy of the visit, since listed_ is replaced at the next
        // update.
        row->button.signal_clicked().connect([this, visit] { pick(visit); });
        list_.append(row->button);
        rows_.push_back(std::move(row));
    }
    // A hidden child takes no spacing, so an empty list leaves no gap under the dots.
    list_.set_visible(!rows_.empty());
    // The hovered visit is kept through a rebuild, so the new dots and rows have to be marked
    // again.
    updateHover();
}

void BrowserRewindView::setHovered(std::optional<Visit> visit) {
    if (visit == hovered_)
        return;
    hovered_ = std::move(visit);
    updateHover();
}

// Finds the hovered visit by value, not by index, so the mark follows it when a rebuild moves it.
// Among equal visits the last dot is marked. An older visit may have a dot but no row, and then no
// row is lit.
void BrowserRewindView::updateHover() {
    std::optional<int> dot;
    if (hovered_)
        for (std::size_t i = 0; i < shown_.size(); ++i)
            if (shown_[i] == *hovered_)
                dot = static_cast<int>(i);
    dots_.setHovered(dot);

    // With nothing hovered the header shows the time of the last visit in shown_; with no visits
    // it is blank.
    const Visit* featured = hovered_ ? &*hovered_ : (shown_.empty() ? nullptr : &shown_.back());
    time_.set_text(featured ? Dates::timeOfDay(featured->date) : "");

    for (auto& row : rows_) {
        if (hovered_ && row->visit == *hovered_)
            row->button.add_css_class("lit");
        else
            row->button.remove_css_class("lit");
    }
}

// Dots and rows both end here. The store rewinds before the dismissal, and no member is read after
// the rewind. An empty callback is allowed.
void BrowserRewindView::pick(const Visit& visit) {
    // The dismissal may take this view down: the callback is held apart.
    auto dismiss = dismiss_;
    store_.rewind(visit);
    if (dismiss)
        dismiss();
}

// The pointers hold only until the next update(), which destroys these buttons.
std::vector<Gtk::Button*> BrowserRewindView::rows() {
    std::vector<Gtk::Button*> buttons;
    for (auto& row : rows_)
        buttons.push_back(&row->button);
    return buttons;
}

// Index 0 is the newest visit; an index past the end throws std::out_of_range, as in the two
// getters below.
bool BrowserRewindView::rowLit(std::size_t index) const {
    return rows_.at(index)->button.has_css_class("lit");
}

// Gives the whole title, even where the label shows it shortened.
std::string BrowserRewindView::rowTitle(std::size_t index) const {
    return rows_.at(index)->title.get_text();
}

std::string BrowserRewindView::rowTime(std::size_t index) const {
    return rows_.at(index)->time.get_text();
}

}  // namespace orvo
