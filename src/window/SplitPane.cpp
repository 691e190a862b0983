/*
 * Builds one pane on top of the card frame: a column of header and page content, with an outline
 * layer above it. Clicks on the header or the page only change the store's selection; the store's
 * signal then runs update(), which restyles the header and springs the outline. Both panes follow
 * that one value, so neither needs to know the other. Title changes reach update() through the
 * tab's own signal.
 */
#include "window/SplitPane.h"

#include <algorithm>

#include "core/BrowserTab.h"
#include "core/Desk.h"
#include "platform/SymbolIcons.h"
#include "kit/DeskStyle.h"
#include "kit/Motion.h"
#include "kit/AccessibleName.h"

namespace orvo {

namespace {

std::string sheet() {
    return ".split-pane-header { color: " + Desk::muted.hex() +
           "; }\n"
           ".split-pane-header.active { color: " +
           Desk::ink.hex() +
           "; }\n"
           ".split-pane-title { font-size: 12px; font-weight: normal; }\n"
           ".split-pane-header.active .split-pane-title { font-weight: 600; }\n"
           "button.split-pane-close { background: none; border: none; box-shadow: none; padding: 0; "
           "min-width: 0; min-height: 0; color: inherit; -gtk-icon-shadow: none; }\n"
           ".split-pane-outline { border: 2px solid " +
           Desk::sky.hex() + "; border-radius: 16px; }\n";
}

}  // namespace

// The content gets tab_ rather than the parameter, which has been moved from by then, and
// newTabPages_ must be built before it, since the content is handed the keeper.
SplitPane::SplitPane(BrowserStore& store,
                     BrowserStore::TabPtr tab,
                     bool isSecond,
                     std::function<void(const std::string&)> onAsk,
                     WebViewParking& parking)
    : store_(store),
      tab_(std::move(tab)),
      isSecond_(isSecond),
      newTabPages_(store, std::move(onAsk)),
      content_(store, tab_, parking, newTabPages_) {
    DeskStyle::addSheet("split-pane", sheet());

    header_.add_css_class("split-pane-header");
    header_.set_size_request(-1, headerHeight);
    header_.set_margin_start(14);
    header_.set_margin_end(6);
    header_.set_spacing(8);
    header_.set_valign(Gtk::Align::FILL);
    title_.add_css_class("split-pane-title");
    title_.set_single_line_mode(true);
    title_.set_ellipsize(Pango::EllipsizeMode::END);
    title_.set_xalign(0.0f);
    title_.set_hexpand(true);  // the flexible space after the title
    title_.set_valign(Gtk::Align::CENTER);
    header_.append(title_);

    if (isSecond_) {
        close_ = std::make_unique<Gtk::Button>();
        close_->add_css_class("split-pane-close");
        close_->set_has_frame(false);
        close_->set_focus_on_click(false);
        close_->set_size_request(22, 22);
        close_->set_valign(Gtk::Align::CENTER);
        auto* mark = Gtk::make_managed<Gtk::Image>();
        mark->set_from_icon_name(SymbolIcons::iconName("xmark"));
        mark->set_pixel_size(9);
        close_->set_child(*mark);
        close_->set_tooltip_text(closeTooltip);
        AccessibleName::set(*close_, "Close side by side");
        // Only the store's split is cleared here; the pane does not remove itself.
        close_->signal_clicked().connect([this] { store_.split.set({}); });
        header_.append(*close_);
    }

    // The whole header, its empty space included, selects the pane's tab;
    // the close button keeps its own clicks.
    auto click = Gtk::GestureClick::create();
    click->set_button(GDK_BUTTON_PRIMARY);
    click->signal_released().connect([this](int, double, double) { store_.select(*tab_); });
    header_.add_controller(click);

    // A click into the page selects the pane too. Focus entering the page
    // does the same through the store, but a page that kept the focus while
    // the other pane was selected by its header gets no new focus from it.
    auto pageClick = Gtk::GestureClick::create();
    pageClick->set_button(GDK_BUTTON_PRIMARY);
    // In the capture phase the press is seen on its way down, before a widget inside the page can
    // claim it.
    pageClick->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    pageClick->signal_pressed().connect([this](int, double, double) {
        // Clicks in a pane that is already active need no new selection.
        if (!isActive())
            store_.select(*tab_);
    });
    content_.add_controller(pageClick);

    column_.append(header_);
    column_.append(content_);
    setContent(&column_);

    outlineLayer_.add_css_class("split-pane-outline");
    // The outline layer covers the whole card, so as a target it would take the clicks meant for
    // the header and the page.
    outlineLayer_.set_can_target(false);
    outlineLayer_.set_hexpand(true);
    outlineLayer_.set_vexpand(true);
    addLayer(outlineLayer_);
    // A spring can swing past its target, so the value is clamped: 1.04 is drawn as 1.
    outline_ = std::make_unique<SpringValue>(outlineLayer_, isActive() ? 1.0 : 0.0, [this](double value) {
        outlineLayer_.set_opacity(std::clamp(value, 0.0, 1.0));
    });
    // Set directly, so that a new pane shows the right outline from the start.
    outlineLayer_.set_opacity(isActive() ? 1.0 : 0.0);

    // update() uses the outline's spring, so the signals are connected only once that exists.
    activeChanged_ = store_.activeID.signalChanged().connect([this] { update(); });
    tabChanged_ = tab_->changed.connect([this] { update(); });
    update();
}

// The handlers capture this, while the store and the shared tab can live on after the pane.
SplitPane::~SplitPane() {
    activeChanged_.disconnect();
    tabChanged_.disconnect();
}

bool SplitPane::isActive() const {
    return store_.activeID.get() == tab_->id();
}

void SplitPane::update() {
    const bool active = isActive();
    if (active)
        header_.add_css_class("active");
    else
        header_.remove_css_class("active");
    title_.set_text(tab_->title());
    // update() also runs when the tab changes, for example its title; comparing targets keeps such
    // calls from starting the spring anew.
    if (outline_->target() != (active ? 1.0 : 0.0))
        outline_->animate(active ? 1.0 : 0.0, Motion::snappy);
}

}  // namespace orvo
