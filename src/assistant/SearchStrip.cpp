/*
 * Builds the strip of buttons that repeats a search elsewhere: in Google's own verticals, in Maps,
 * on the other engines, on Wikipedia and on YouTube. Each of these buttons works out an optional
 * address from the stored query when pressed and passes it to load(), which opens it in the same
 * tab. In the other direction, a change of the tab's address runs updateCurrent(), which marks the
 * matching vertical. The answer toggle stands apart: it calls back to the owner, and
 * setAnswerOpen() shows or hides it.
 */
#include "assistant/SearchStrip.h"

#include <algorithm>

#include "core/Bang.h"
#include "core/BrowserTab.h"
#include "core/Desk.h"
#include "kit/DeskStyle.h"
#include "kit/DotFaceView.h"
#include "kit/Motion.h"
#include "kit/SiteIcon.h"
#include "kit/AccessibleName.h"

namespace orvo {
namespace {

// The opacity is written as text: a number formatted by the locale could
// carry a decimal comma.
std::string rgba(Color color, const char* alpha) {
    return "rgba(" + std::to_string(color.red) + "," + std::to_string(color.green) + "," +
           std::to_string(color.blue) + "," + alpha + ")";
}

// The bare button rule clears the theme's look. The class rules are more specific, so they can put
// back what a kind of button needs, such as the ring of search-icon over "box-shadow: none". The
// radius of 14px is half the 28px height, which makes the ends round.
std::string sheet() {
    return ".search-strip { background-color: " + Desk::paper.hex() + "; box-shadow: inset 0 -1px " +
           Desk::line.hex() +
           "; padding: 0 12px; min-height: 44px; }\n"
           ".search-strip button { background: none; border: none; box-shadow: none; outline: none; "
           "min-height: 28px; min-width: 0; padding: 0; }\n"
           ".search-strip button.search-chip { padding: 0 12px; border-radius: 14px; color: " +
           rgba(Desk::ink, "0.7") +
           "; font-size: 13px; font-weight: 500; }\n"
           ".search-strip button.search-chip.current { background-color: " +
           Desk::black.hex() +
           "; color: #FFFFFF; }\n"
           ".search-strip button.search-maps { padding: 0 10px; border-radius: 14px; color: " +
           rgba(Desk::ink, "0.7") +
           "; font-size: 13px; font-weight: 500; }\n"
           ".search-strip .search-caption { font-size: 12px; color: " +
           Desk::faint.hex() +
           "; }\n"
           ".search-strip button.search-icon { min-width: 28px; border-radius: 14px; background-color: "
           "#FFFFFF; "
           "box-shadow: inset 0 0 0 1px " +
           Desk::line.hex() +
           "; }\n"
           ".search-strip button.search-answer-toggle { padding: 0 10px; border-radius: 14px; "
           "background-color: " +
           Desk::black.hex() + "; color: #FFFFFF; font-size: 12px; font-weight: 600; margin-left: 6px; }\n";
}

}  // namespace

// The order here is the order of the chips, and updateCurrent() pairs the two by index. "All" has
// no parameters of its own; current() relies on that to treat it as the fallback.
const std::vector<SearchStrip::Vertical>& SearchStrip::verticals() {
    static const std::vector<Vertical> rows = {
        {"All", {}},
        {"Images", {{"udm", "2"}}},
        {"Videos", {{"tbm", "vid"}}},
        {"News", {{"tbm", "nws"}}},
        {"Shopping", {{"udm", "28"}}},
    };
    return rows;
}

// Tells the vertical from the query parameters alone, without looking at the host. Name and value
// are compared whole, so "udm=28" gives "Shopping" and is not taken for the "udm=2" of "Images".
// No address, or one with none of these parameters, gives "All".
std::string SearchStrip::current(const std::optional<Url>& url) {
    const auto items = url ? url->queryItems() : std::vector<Url::QueryItem>{};
    const auto& rows = verticals();
    // Runs from the last row to the first, so an address with both "udm=2" and "tbm=nws" counts as
    // "News".
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        if (row->items.empty())
            continue;
        // An empty list would match any address, as all_of() is true for no items; hence the skip
        // above.
        const bool matches =
            std::all_of(row->items.begin(), row->items.end(), [&](const Url::QueryItem& wanted) {
                return std::find(items.begin(), items.end(), wanted) != items.end();
            });
        if (matches)
            return row->name;
    }
    return "All";
}

// Adds the vertical's parameters after the query: "cats" under "Images" gives q=cats and udm=2,
// which current() reads back as "Images". The host is Google's whatever engine the strip was made
// for, and the chips are built for Google alone.
std::optional<Url> SearchStrip::verticalURL(const Vertical& vertical, std::string_view query) {
    std::vector<Url::QueryItem> items{{"q", std::string(query)}};
    items.insert(items.end(), vertical.items.begin(), vertical.items.end());
    return Url::make("https", Prefs::searchHost(Prefs::Engine::google), "/search", items);
}

std::optional<Url> SearchStrip::engineURL(Prefs::Engine engine, std::string_view query) {
    return Url::make("https", Prefs::searchHost(engine), Prefs::resultsPath(engine),
                     {{"q", std::string(query)}});
}

// Takes the first bang whose key is exactly the same, with its "!". An unknown key gives no
// address, and load() then does nothing.
std::optional<Url> SearchStrip::bangURL(std::string_view key, std::string_view query) {
    for (const auto& bang : Bang::all())
        if (bang.key == key)
            return Bang::expand(bang.urlTemplate, query);
    return std::nullopt;
}

SearchStrip::SearchStrip(Prefs::Engine engine,
                         std::string query,
                         BrowserTab& tab,
                         bool answerOpen,
                         std::function<void()> openAnswer)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 4),
      engine_(engine),
      query_(std::move(query)),
      tab_(tab),
      openAnswer_(std::move(openAnswer)) {
    DeskStyle::addSheet("search-strip", sheet());
    add_css_class("search-strip");
    set_valign(Gtk::Align::START);

    // For another engine no chips are made; `chips_` stays empty and updateCurrent() has nothing
    // to mark.
    if (engine_ == Prefs::Engine::google) {
        for (const auto& vertical : verticals()) {
            auto* chip = Gtk::make_managed<Gtk::Button>(vertical.name);
            chip->add_css_class("search-chip");
            chip->set_valign(Gtk::Align::CENTER);
            chip->signal_clicked().connect([this, vertical] { load(verticalURL(vertical, query_)); });
            append(*chip);
            chips_.push_back(chip);
        }
    }

    auto* mapsRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    mapsRow->append(*Gtk::make_managed<SiteIcon>(std::string(mapsHost), 14, false, tab_.faviconStore()));
    mapsRow->append(*Gtk::make_managed<Gtk::Label>("Maps"));
    maps_.set_child(*mapsRow);
    maps_.add_css_class("search-maps");
    maps_.set_valign(Gtk::Align::CENTER);
    maps_.signal_clicked().connect([this] { load(bangURL("!m", query_)); });
    append(maps_);

    auto* space = Gtk::make_managed<Gtk::Box>();
    // The spacer takes up the free width and so pushes what follows to the far end. It keeps 8
    // pixels when there is none to spare.
    space->set_hexpand(true);
    space->set_size_request(8, -1);
    append(*space);

    auto* caption = Gtk::make_managed<Gtk::Label>("Same search on");
    caption->add_css_class("search-caption");
    append(*caption);

    for (auto other : Prefs::allEngines) {
        if (other == engine_)
            continue;
        // `other` is captured by value because the loop variable is gone by the time the button is
        // pressed. iconButton() appends the button itself; these are also kept in `engines_`,
        // while the two sites below are not.
        engines_.push_back(iconButton(std::string(Prefs::name(other)), Prefs::searchDomain(other),
                                      [this, other] { return engineURL(other, query_); }));
    }
    iconButton("Wikipedia", wikipediaHost, [this] { return bangURL("!w", query_); });
    iconButton("YouTube", youTubeHost, [this] { return bangURL("!yt", query_); });

    auto* toggleRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    face_ = Gtk::make_managed<DotFaceView>(Mood::idle, 1.4, 0.35);
    face_->set_valign(Gtk::Align::CENTER);
    toggleRow->append(*face_);
    toggleRow->append(*Gtk::make_managed<Gtk::Label>("Answer"));
    toggle_.set_child(*toggleRow);
    toggle_.add_css_class("search-answer-toggle");
    toggle_.set_tooltip_text("Show Tavvi's answer");
    toggle_.set_valign(Gtk::Align::CENTER);
    toggle_.signal_clicked().connect([this] {
        // Calling an empty std::function would throw.
        if (openAnswer_)
            openAnswer_();
    });
    toggleReveal_.set_transition_type(Gtk::RevealerTransitionType::CROSSFADE);
    // GTK takes milliseconds, so a response of 0.3 would give 300.
    toggleReveal_.set_transition_duration(static_cast<unsigned>(Motion::open.response * 1000));
    toggleReveal_.set_child(toggle_);
    append(toggleReveal_);
    setAnswerOpen(answerOpen);

    urlChanged_ = tab_.url.signalChanged().connect([this] { updateCurrent(); });
    // Marks the chip for the address the tab already has, which needs the chips to be in place.
    updateCurrent();
}

SearchStrip::~SearchStrip() {
    // The handler holds a bare `this` and the signal belongs to the tab, so a change of address
    // after the strip is gone would otherwise call into a destroyed object.
    urlChanged_.disconnect();
}

// Makes a round button, appends it to the strip and returns it; the strip's widget tree manages
// its lifetime. `url` is called on each press, not here. For "cats" the tooltip on Wikipedia's
// button names site and query, while the accessible name is just "Search Wikipedia".
Gtk::Button* SearchStrip::iconButton(const std::string& name,
                                     std::string_view host,
                                     std::function<std::optional<Url>()> url) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    auto* icon = Gtk::make_managed<SiteIcon>(std::string(host), 16, false, tab_.faviconStore());
    icon->set_halign(Gtk::Align::CENTER);
    icon->set_valign(Gtk::Align::CENTER);
    button->set_child(*icon);
    button->add_css_class("search-icon");
    button->set_size_request(28, 28);
    button->set_valign(Gtk::Align::CENTER);
    button->set_tooltip_text("Search " + name + " for \xE2\x80\x9C" + query_ + "\xE2\x80\x9D");
    const std::string label = "Search " + name;
    AccessibleName::set(*button, label);
    button->signal_clicked().connect([this, url = std::move(url)] { load(url()); });
    append(*button);
    return button;
}

void SearchStrip::setAnswerOpen(bool open) {
    // The toggle shows while the card is closed, hence the negation.
    toggleReveal_.set_reveal_child(!open);
}

void SearchStrip::load(const std::optional<Url>& url) {
    if (url)
        tab_.load(*url);
}

// Goes through all the chips and takes the mark off those that don't match, so the previous one
// loses it when the address changes.
void SearchStrip::updateCurrent() {
    const std::string name = current(tab_.url.get());
    for (std::size_t i = 0; i < chips_.size(); ++i) {
        if (verticals()[i].name == name)
            chips_[i]->add_css_class("current");
        else
            chips_[i]->remove_css_class("current");
    }
}

}  // namespace orvo
