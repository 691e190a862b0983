/*
 * Builds a button that shows a site's badge in a square above a shortened host name. The
 * constructor makes the widgets once, with no site in them; setVisit then fills them and can be
 * called again to turn the same tile to another site. The full host goes to the badge, while only
 * the label's text is shortened.
 */
#include "window/BrowserNewTabTile.h"

#include <gtkmm/box.h>

#include "kit/DeskStyle.h"
#include "kit/SiteIcon.h"

namespace orvo {

namespace {

// The radius and font size come from the class constants, so the style follows them; the cast
// writes 11.0 as "11px".
std::string sheet() {
    return ".orvo-newtab-tile { background: none; border: none; box-shadow: none; padding: 0; "
           "min-width: 0; min-height: 0; }\n"
           ".orvo-newtab-tile-square { background: white; border: 1px solid @desk_line; border-radius: " +
           std::to_string(BrowserNewTabTile::cornerRadius) +
           "px; }\n"
           ".orvo-newtab-tile-label { font-size: " +
           std::to_string(static_cast<int>(BrowserNewTabTile::fontSize)) + "px; color: @desk_muted; }\n";
}

}  // namespace

std::string BrowserNewTabTile::labelFor(std::string_view host) {
    std::string label(host);
    // Searching on from the cut never looks back across it, so each "www."
    // of the host goes once and none is made up from the pieces around it.
    for (auto at = label.find("www."); at != std::string::npos; at = label.find("www.", at))
        label.erase(at, 4);
    return label;
}

BrowserNewTabTile::BrowserNewTabTile() {
    DeskStyle::addSheet("newtab-tile", sheet());
    add_css_class("orvo-newtab-tile");
    set_has_frame(false);
    set_valign(Gtk::Align::START);

    auto* square = Gtk::make_managed<Gtk::Box>();
    square->add_css_class("orvo-newtab-tile-square");
    square->set_size_request(side, side);
    square->set_halign(Gtk::Align::CENTER);
    badge_ = Gtk::make_managed<SiteIcon>("", badgeSize, false, FaviconStore::shared());
    // Expanding gives the badge the square's whole width to be centred in: 26 in 58 leaves 16 on
    // either side.
    badge_->set_hexpand(true);
    badge_->set_vexpand(true);
    badge_->set_halign(Gtk::Align::CENTER);
    badge_->set_valign(Gtk::Align::CENTER);
    square->append(*badge_);

    label_ = Gtk::make_managed<Gtk::Label>();
    label_->add_css_class("orvo-newtab-tile-label");
    label_->set_single_line_mode(true);
    label_->set_ellipsize(Pango::EllipsizeMode::END);
    // Its natural width stays under the frame's, so the frame decides it.
    label_->set_max_width_chars(1);
    // A minimum width, so short hosts take as much room as long ones, which end in an ellipsis; -1
    // leaves the height to the font.
    label_->set_size_request(labelWidth, -1);
    label_->set_xalign(0.5f);

    auto* stack = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, spacing);
    stack->set_halign(Gtk::Align::CENTER);
    stack->append(*square);
    stack->append(*label_);
    set_child(*stack);
}

void BrowserNewTabTile::setVisit(const BrowserStore::Visit& visit) {
    visit_ = visit;
    host_ = visit.url.host().value_or("");
    badge_->setHost(host_);
    label_->set_text(labelFor(host_));
}

}  // namespace orvo
