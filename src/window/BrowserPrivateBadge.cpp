#include "window/BrowserPrivateBadge.h"

#include <gtkmm/snapshot.h>

#include "kit/DeskStyle.h"
#include "kit/AccessibleName.h"

namespace orvo {

namespace {

std::string rgb(Color c) {
    return std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue);
}

std::string sheet() {
    // Written as hundredths: the user's locale must not turn the point into a comma.
    const int opacity = static_cast<int>(BrowserPrivateBadge::fillOpacity * 100 + 0.5);
    return ".browser-private-badge { color: rgb(" + rgb(BrowserPrivateBadge::text) +
           "); background-color: rgba(" + rgb(BrowserPrivateBadge::fill) + ",0." + std::to_string(opacity) +
           "); border-radius: 13px; padding: 0 10px; min-height: 26px; font-size: 12px; font-weight: 500; "
           "}\n";
}

// The theme has no glasses among its symbols, so the badge draws its own:
// two round lenses joined by a bridge, stroked in the text colour.
class Glasses : public Gtk::Widget {
  public:
    static constexpr int width = 17;
    static constexpr int height = 12;

    Glasses() {
        set_size_request(width, height);
        set_valign(Gtk::Align::CENTER);
    }

  protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        auto cr = snapshot->append_cairo(Gdk::Rectangle(0, 0, get_width(), get_height()));
        const Color colour = BrowserPrivateBadge::text;
        cr->set_source_rgba(colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0, 1.0);
        cr->set_line_width(1.6);
        const double radius = 3.4;
        const double y = get_height() / 2.0 + 1;
        const double left = get_width() / 2.0 - 4.4;
        const double right = get_width() / 2.0 + 4.4;
        cr->arc(left, y, radius, 0, 2 * G_PI);
        cr->stroke();
        cr->arc(right, y, radius, 0, 2 * G_PI);
        cr->stroke();
        // The bridge bows upwards between the lenses.
        cr->move_to(left + radius, y - 0.6);
        cr->curve_to(left + radius + 0.8, y - 2.2, right - radius - 0.8, y - 2.2, right - radius, y - 0.6);
        cr->stroke();
        // The temples reach back from the outer edges of the lenses.
        cr->move_to(left - radius, y - 0.6);
        cr->line_to(left - radius - 0.9, y - 4.2);
        cr->stroke();
        cr->move_to(right + radius, y - 0.6);
        cr->line_to(right + radius + 0.9, y - 4.2);
        cr->stroke();
    }
};

}  // namespace

BrowserPrivateBadge::BrowserPrivateBadge() : Gtk::Box(Gtk::Orientation::HORIZONTAL, 5), label_("Private") {
    DeskStyle::addSheet("browser-private-badge", sheet());
    add_css_class("browser-private-badge");
    set_valign(Gtk::Align::CENTER);
    set_size_request(-1, height);
    append(*Gtk::make_managed<Glasses>());
    label_.set_valign(Gtk::Align::CENTER);
    append(label_);
    AccessibleName::set(*this, "Private");
}

}  // namespace orvo
