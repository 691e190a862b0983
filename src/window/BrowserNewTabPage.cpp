#include "window/BrowserNewTabPage.h"

#include <set>

#include "core/Desk.h"
#include "platform/SymbolIcons.h"
#include "kit/Accent.h"
#include "window/BrowserNewTabTile.h"
#include "kit/DeskStyle.h"
#include "kit/DotFaceView.h"
#include "kit/DottedPaper.h"
#include "kit/Mood.h"
#include "kit/PillButton.h"
#include "kit/WidthLimit.h"
#include "window/WrappingRow.h"
#include "kit/AccessibleName.h"

namespace orvo {

namespace {

std::string px(double value) {
    return std::to_string(static_cast<int>(value)) + "px";
}

std::string sheet() {
    using Page = BrowserNewTabPage;
    // The capsule's outline lies inside its height, as the field's frame
    // includes it.
    return ".orvo-newtab { color: @desk_ink; }\n"
           ".orvo-newtab-face { background: @desk_black; border-radius: " +
           px(Page::faceCornerRadius) + "; padding: " + px(Page::facePadding) +
           "; }\n"
           ".orvo-newtab-field { background: white; border: 1px solid @desk_line; border-radius: " +
           px(Page::fieldHeight / 2.0) + "; padding: 0 " + px(Page::fieldTrailingPadding) + " 0 " +
           px(Page::fieldLeadingPadding) +
           "; }\n"
           ".orvo-newtab-field image { color: @desk_muted; }\n"
           ".orvo-newtab-field entry { background: none; border: none; box-shadow: none; outline: none; "
           "min-height: 0; padding: 0; color: @desk_ink; font-size: " +
           px(Page::fieldFontSize) + "; }\n";
}

}  // namespace

BrowserNewTabPage::BrowserNewTabPage(BrowserStore& store, std::function<void(const std::string&)> onAsk)
    : store_(store), onAsk_(std::move(onAsk)) {
    DeskStyle::addSheet("newtab-page", sheet());
    add_css_class("orvo-newtab");

    paper_ = Gtk::make_managed<DottedPaper>();
    set_child(*paper_);

    // The column spans the page, so its rows are measured for the page's
    // width; the parts are centred in it, and the column's content in its
    // height between two spaces that share what is left.
    auto* frame = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    frame->set_margin(padding);
    column_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, spacing);
    for (auto* part : {Gtk::make_managed<Gtk::Box>(), column_, Gtk::make_managed<Gtk::Box>()}) {
        part->set_vexpand(part != column_);
        frame->append(*part);
    }
    add_overlay(*frame);
    // Like any page it takes the size it is given; in a space too small for
    // it the content stays centred and is cut at the page's edges.
    set_overflow(Gtk::Overflow::HIDDEN);

    buildFace();
    buildField();

    // The tiles keep their size; where the page is too narrow for one row
    // they wrap onto more, so no tile is cut at the page's edges.
    tileRow_ = Gtk::make_managed<WrappingRow>(tileSpacing, tileRowSpacing);
    tileRow_->set_halign(Gtk::Align::CENTER);
    column_->append(*tileRow_);

    store_.visits.signalChanged().connect(sigc::mem_fun(*this, &BrowserNewTabPage::updateTiles));
    updateTiles();
}

BrowserNewTabPage::~BrowserNewTabPage() = default;

void BrowserNewTabPage::buildFace() {
    faceCard_ = Gtk::make_managed<Gtk::Box>();
    faceCard_->add_css_class("orvo-newtab-face");
    faceCard_->set_halign(Gtk::Align::CENTER);
    Accent::set(*faceCard_, Desk::sky);
    face_ = Gtk::make_managed<DotFaceView>(Mood::happy, faceDot, faceGap);
    faceCard_->append(*face_);
    column_->append(*faceCard_);
}

void BrowserNewTabPage::buildField() {
    fieldRow_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, fieldSpacing);
    fieldRow_->add_css_class("orvo-newtab-field");
    fieldRow_->set_size_request(-1, fieldHeight);

    glass_ = Gtk::make_managed<Gtk::Image>();
    glass_->set_from_icon_name(SymbolIcons::iconName("magnifyingglass"));
    glass_->set_valign(Gtk::Align::CENTER);
    fieldRow_->append(*glass_);

    field_ = Gtk::make_managed<Gtk::Entry>();
    field_->set_has_frame(false);
    field_->set_placeholder_text(placeholder);
    AccessibleName::set(*field_, placeholder);
    field_->set_hexpand(true);
    field_->set_valign(Gtk::Align::CENTER);
    field_->signal_activate().connect(sigc::mem_fun(*this, &BrowserNewTabPage::submit));
    fieldRow_->append(*field_);

    askButton_ = Gtk::make_managed<PillButton>(PillButtonStyle::Kind::prominent, "Ask Tavvi");
    Accent::set(*askButton_, Desk::sky);
    askButton_->set_sensitive(false);
    askButton_->signal_clicked().connect(sigc::mem_fun(*this, &BrowserNewTabPage::ask));
    fieldRow_->append(*askButton_);

    // Any text enables the button, a lone space included.
    field_->signal_changed().connect(
        [button = askButton_, entry = field_] { button->set_sensitive(!entry->get_text().empty()); });

    fieldLimit_ = Gtk::make_managed<WidthLimit>(*fieldRow_, fieldMaximumWidth, false);
    fieldLimit_->set_halign(Gtk::Align::CENTER);
    column_->append(*fieldLimit_);
}

std::vector<BrowserStore::Visit> BrowserNewTabPage::recentSites(
    const std::vector<BrowserStore::Visit>& visits) {
    std::vector<BrowserStore::Visit> sites;
    std::set<std::string> seen;
    for (auto it = visits.rbegin(); it != visits.rend() && sites.size() < maximumSites; ++it) {
        const auto host = it->url.host();
        if (!host || host->empty())
            continue;
        if (seen.insert(*host).second)
            sites.push_back(*it);
    }
    return sites;
}

void BrowserNewTabPage::updateTiles() {
    const auto sites = recentSites(store_.visits.get());
    while (tiles_.size() < sites.size()) {
        auto* tile = Gtk::make_managed<BrowserNewTabTile>();
        tile->signal_clicked().connect([this, tile] {
            // Opening may replace this page at once: nothing of it is
            // touched after the store has been called.
            const std::string address = tile->visit().url.absoluteString();
            store_.open(address, false);
        });
        tileRow_->append(*tile);
        tiles_.push_back(tile);
    }
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
        if (i < sites.size())
            tiles_[i]->setVisit(sites[i]);
        tiles_[i]->set_visible(i < sites.size());
    }
    tileRow_->set_visible(!sites.empty());
}

std::vector<BrowserNewTabTile*> BrowserNewTabPage::tiles() const {
    std::vector<BrowserNewTabTile*> shown;
    for (auto* tile : tiles_)
        if (tile->get_visible())
            shown.push_back(tile);
    return shown;
}

void BrowserNewTabPage::reset() {
    field_->set_text("");
}

void BrowserNewTabPage::submit() {
    // The text goes as typed; what empty or blank text means is the store's
    // to say. Opening may replace this page at once, so it is the last step.
    const std::string text = field_->get_text();
    store_.open(text, false);
}

void BrowserNewTabPage::ask() {
    const std::string text = field_->get_text();
    onAsk_(text);
}

void BrowserNewTabPage::on_map() {
    Gtk::Overlay::on_map();
    // Typing goes straight into the field, without a click.
    field_->grab_focus_without_selecting();
}

}  // namespace orvo
