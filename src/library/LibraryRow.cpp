#include "library/LibraryRow.h"

#include "core/FaviconStore.h"
#include "kit/DeskStyle.h"
#include "kit/ElidedLabel.h"
#include "platform/Dates.h"
#include "kit/AccessibleName.h"

namespace orvo {
namespace {

// The row draws no frame, no pressed look and no focus ring of the theme's
// buttons; the paper colour shows under the pointer.
const char* const sheet = R"(
button.library-row { background: none; border: none; box-shadow: none; outline: none; border-radius: 10px;
  padding: 0 10px; min-height: 38px; color: @desk_ink; transition: none; }
button.library-row:hover, button.library-row:hover:active { background-color: @desk_paper; }
button.library-row:active { background: none; }
button.library-row .library-row-title { font-size: 14px; }
button.library-row .library-row-host { font-size: 13px; color: @desk_faint; }
button.library-row .library-row-detail { font-size: 12px; color: @desk_muted; }
)";

}  // namespace

LibraryRow::LibraryRow(const Actions& actions)
    : actions_(actions), icon_("", 16, false, FaviconStore::shared()) {
    DeskStyle::addSheet("library-row", sheet);
    add_css_class("library-row");
    set_focus_on_click(false);
    set_hexpand(true);

    icon_.set_valign(Gtk::Align::CENTER);
    content_.append(icon_);
    elideStoredText(title_, 60);
    elideStoredText(host_, 30);
    for (Gtk::Label* label : {&title_, &host_}) {
        label->set_xalign(0);
        content_.append(*label);
    }
    title_.add_css_class("library-row-title");
    host_.add_css_class("library-row-host");
    // The title gives way first, the host only after it.
    title_.set_width_chars(8);
    host_.set_width_chars(6);
    spacer_.set_hexpand(true);
    spacer_.set_size_request(8, -1);
    content_.append(spacer_);
    detail_.add_css_class("library-row-detail");
    // A bookmark's detail is its host.
    elideStoredText(detail_, 30);
    content_.append(detail_);
    content_.set_valign(Gtk::Align::CENTER);
    set_child(content_);

    signal_clicked().connect([this] {
        // Opening hides the library, which takes this row and the actions
        // with it: the call runs from copies, and nothing of the row is read
        // after it.
        if (!entry_ || !actions_.open)
            return;
        const auto open = actions_.open;
        open(LibraryEntry(*entry_));
    });
}

std::string LibraryRow::detail(const LibraryEntry& entry) {
    if (entry.kind == LibraryEntry::Kind::bookmark)
        return entry.host();
    return Dates::timeOfDay(entry.date);
}

void LibraryRow::bind(const LibraryEntry& entry) {
    entry_ = entry;
    const std::string host = entry.host();
    icon_.setHost(host);
    title_.set_text(entry.title);
    title_.set_visible(!entry.title.empty());
    host_.set_text(host);
    detail_.set_text(detail(entry));
    // Read out as the row shows it: title, site, time or site.
    std::string name = entry.title.empty() ? host : entry.title + ", " + host;
    if (const std::string more = detail(entry); !more.empty() && more != host)
        name += ", " + more;
    AccessibleName::set(*this, name);
}

}  // namespace orvo
