/*
 * Builds a row for one download and keeps it in step with that download. The constructor creates
 * every part once, and update() then only changes texts and shows or hides parts by the item's
 * state, so nothing is rebuilt while a download runs. Clicks go straight to the item; the row
 * changes its look only when the item signals a change.
 */
#include "window/DownloadRow.h"

#include <gtk/gtk.h>

#include "core/Desk.h"
#include "platform/SymbolIcons.h"
#include "kit/DeskStyle.h"
#include "kit/AccessibleName.h"

namespace orvo {

namespace {

constexpr Color failedRed{200, 52, 58};

// Every rule is scoped to the row's class, so other labels and buttons keep their look. The failed
// rule names one class more than the plain status rule and so wins over its muted colour.
std::string sheet() {
    return ".download-row .download-icon { color: " + Desk::muted.hex() +
           "; }\n"
           ".download-row .download-name { font-size: 13px; font-weight: 500; }\n"
           ".download-row .download-status { font-size: 12px; color: " +
           Desk::muted.hex() +
           "; }\n"
           ".download-row .download-status.failed { color: " +
           failedRed.hex() +
           "; }\n"
           ".download-row progressbar > trough > progress { background-color: " +
           Desk::sky.hex() + "; border-color: " + Desk::sky.hex() +
           "; }\n"
           // The trailing buttons are bare symbols: no frame, fill or hover.
           ".download-row button.download-action { background: none; border: none; box-shadow: none; "
           "padding: 0; min-width: 0; min-height: 0; }\n"
           ".download-row button.download-action.cancel { color: " +
           Desk::faint.hex() +
           "; }\n"
           ".download-row button.download-action.reveal { color: " +
           Desk::blue.hex() + "; }\n";
}

}  // namespace

DownloadRow::DownloadRow(std::shared_ptr<DownloadItem> item)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 10),
      item_(std::move(item)),
      lines_(Gtk::Orientation::VERTICAL, 3) {
    DeskStyle::addSheet("download-row", sheet());
    add_css_class("download-row");
    set_valign(Gtk::Align::CENTER);
    for (auto margin : {&Gtk::Widget::set_margin_top, &Gtk::Widget::set_margin_bottom,
                        &Gtk::Widget::set_margin_start, &Gtk::Widget::set_margin_end})
        (this->*margin)(8);

    icon_.set_from_icon_name(SymbolIcons::iconName("doc"));
    icon_.set_pixel_size(16);
    icon_.add_css_class("download-icon");
    icon_.set_size_request(28, -1);
    icon_.set_valign(Gtk::Align::CENTER);
    append(icon_);

    // The name takes what room the row leaves and is cut to one line, so a
    // long name never widens the list.
    name_.add_css_class("download-name");
    name_.set_xalign(0);
    name_.set_single_line_mode(true);
    name_.set_ellipsize(Pango::EllipsizeMode::END);
    // Together with the ellipsis this keeps the label's natural width to about one character; the
    // expand flag below then gives it the free room.
    name_.set_max_width_chars(1);
    name_.set_hexpand(true);
    status_.add_css_class("download-status");
    status_.set_xalign(0);
    progress_.set_hexpand(true);
    progress_.set_valign(Gtk::Align::CENTER);
    lines_.set_valign(Gtk::Align::CENTER);
    lines_.set_hexpand(true);
    lines_.append(name_);
    lines_.append(progress_);
    lines_.append(status_);
    append(lines_);

    // The box's spacing of 10 applies on both sides of the spacer, so text and button stand 10 + 6
    // + 10 = 26 pixels apart.
    spacer_.set_size_request(6, -1);
    append(spacer_);

    cancel_.set_icon_name(SymbolIcons::iconName("xmark.circle.fill"));
    cancel_.add_css_class("download-action");
    cancel_.add_css_class("cancel");
    cancel_.set_valign(Gtk::Align::CENTER);
    cancel_.set_has_tooltip(false);
    AccessibleName::set(cancel_, "Cancel download");
    cancel_.signal_clicked().connect([this] { item_->cancel(); });
    append(cancel_);

    reveal_.set_icon_name(SymbolIcons::iconName("magnifyingglass.circle.fill"));
    reveal_.add_css_class("download-action");
    reveal_.add_css_class("reveal");
    reveal_.set_valign(Gtk::Align::CENTER);
    reveal_.set_tooltip_text("Show in Folder");
    AccessibleName::set(reveal_, "Show in Folder");
    reveal_.signal_clicked().connect([this] { item_->showInFolder(); });
    append(reveal_);

    // The row is a sigc trackable, so this connection ends with the row and needs no handle kept
    // for it.
    item_->signalChanged().connect(sigc::mem_fun(*this, &DownloadRow::update));
    // The signal reports only later changes, so the first state is filled in here, once all parts
    // exist.
    update();
}

// Reads everything from the item again, so it may run any number of times. The bar and the status
// label take turns: running shows the bar and the cancel button, done the label and the reveal
// button, failed and cancelled the label alone.
void DownloadRow::update() {
    using State = DownloadItem::State;
    const State state = item_->state();
    name_.set_text(item_->name());
    progress_.set_visible(state == State::running);
    progress_.set_fraction(item_->fraction());
    status_.set_visible(state != State::running);
    // There is no default case: a state added later would leave the previous text in place until
    // it gets a case here.
    switch (state) {
        case State::running:
            status_.set_text("");
            break;
        case State::done:
            status_.set_text("Done");
            break;
        case State::failed:
            status_.set_text("Couldn't finish");
            break;
        case State::cancelled:
            status_.set_text("Cancelled");
            break;
    }
    // The label is reused for every state, so the class has to be taken off again when the state
    // is no longer failed.
    if (state == State::failed)
        status_.add_css_class("failed");
    else
        status_.remove_css_class("failed");
    cancel_.set_visible(state == State::running);
    reveal_.set_visible(state == State::done);
}

}  // namespace orvo
