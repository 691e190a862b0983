#include "window/DownloadsButton.h"

#include <algorithm>

#include <glibmm/main.h>
#include <gtk/gtk.h>
#include <gtkmm/binlayout.h>
#include <gtkmm/image.h>
#include <gtkmm/overlay.h>
#include <gtkmm/root.h>

#include "core/Desk.h"
#include "kit/DeskStyle.h"
#include "kit/KeyReturn.h"
#include "kit/DrawnSymbol.h"
#include "window/DownloadRing.h"
#include "window/DownloadRow.h"
#include "kit/AccessibleName.h"

namespace orvo {

namespace {

constexpr int padding = 10;
constexpr int spacing = 4;
// The popover's arrow and frame around the list, and a little room to spare
// above the window's bottom edge.
constexpr int popoverChrome = 24;
// However short the window, the list keeps room for about one row.
constexpr int shortestList = 48;
// The side of the downloads symbol, inside the ring.
constexpr int symbolSide = 14;

std::string sheet() {
    return
        // A plain button: the symbol alone, no frame or fill in any state.
        // The symbol takes the bar's foreground: white in a private window.
        "menubutton.downloads-button > button { background: none; border: none; box-shadow: none; "
        "outline-offset: -2px; padding: 0; min-width: 0; min-height: 0; color: inherit; }\n"
        "popover.downloads-list > contents { padding: 0; }\n"
        ".downloads-list .downloads-content { padding: " +
        std::to_string(padding) +
        "px; }\n"
        ".downloads-list button.downloads-clear { background: none; border: none; box-shadow: none; "
        "min-width: 0; min-height: 0; padding: 0 8px; font-size: 13px; font-weight: 400; color: " +
        Desk::blue.hex() + "; }\n";
}

}  // namespace

DownloadsButton::DownloadsButton(DownloadStore& downloads) : downloads_(downloads) {
    DeskStyle::addSheet("downloads-button", sheet());
    set_layout_manager(Gtk::BinLayout::create());
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::CENTER);

    auto* face = Gtk::make_managed<Gtk::Overlay>();
    face->set_size_request(size, size);
    // An arrow into a tray reads as downloads; the theme's plain arrow
    // looked like a menu's chevron.
    auto* arrow = Gtk::make_managed<DrawnSymbol>(DrawnSymbol::Shape::trayArrowDown, symbolSide);
    arrow->add_css_class("downloads-symbol");
    arrow->set_halign(Gtk::Align::CENTER);
    arrow->set_valign(Gtk::Align::CENTER);
    face->set_child(*arrow);
    ring_ = Gtk::make_managed<DownloadRing>();
    ring_->set_halign(Gtk::Align::CENTER);
    ring_->set_valign(Gtk::Align::CENTER);
    face->add_overlay(*ring_);

    content_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, spacing);
    content_->add_css_class("downloads-content");
    content_->set_size_request(listWidth, -1);
    rowsBox_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, spacing);
    scroller_ = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller_->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_->set_propagate_natural_height(true);
    scroller_->set_child(*rowsBox_);
    content_->append(*scroller_);
    divider_ = Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL);
    divider_->set_margin_top(4);
    divider_->set_margin_bottom(4);
    content_->append(*divider_);
    clear_ = Gtk::make_managed<Gtk::Button>("Clear Finished");
    clear_->add_css_class("downloads-clear");
    clear_->set_halign(Gtk::Align::START);
    clear_->signal_clicked().connect([this] { downloads_.clearFinished(); });
    content_->append(*clear_);

    popover_ = Gtk::make_managed<Gtk::Popover>();
    popover_->add_css_class("downloads-list");
    popover_->set_position(Gtk::PositionType::BOTTOM);
    popover_->set_child(*content_);
    popover_->signal_show().connect(sigc::mem_fun(*this, &DownloadsButton::fitToWindow));

    button_ = Gtk::make_managed<Gtk::MenuButton>();
    button_->add_css_class("downloads-button");
    button_->set_direction(Gtk::ArrowType::DOWN);
    gtk_menu_button_set_child(button_->gobj(), GTK_WIDGET(face->gobj()));
    button_->set_popover(*popover_);
    KeyReturn::leaveKeysOnClick(*button_);
    button_->set_tooltip_text("Downloads");
    AccessibleName::set(*button_, "Downloads");
    button_->set_parent(*this);
    // A managed button's destructor runs only after the widget tree has
    // disposed of it, so the child leaves as soon as disposal begins.
    signal_destroy().connect([this] { release(); });

    storeChanged_ = downloads_.signalChanged().connect(sigc::mem_fun(*this, &DownloadsButton::update));
    update();
}

DownloadsButton::~DownloadsButton() {
    surfaceHeight_.disconnect();
    pendingFit_.disconnect();
    for (auto& connection : itemConnections_)
        connection.disconnect();
    release();
}

void DownloadsButton::release() {
    if (!button_)
        return;
    // The list goes with the button: nothing may reach it from now on.
    storeChanged_.disconnect();
    surfaceHeight_.disconnect();
    pendingFit_.disconnect();
    for (auto& connection : itemConnections_)
        connection.disconnect();
    button_->unparent();
    button_ = nullptr;
}

bool DownloadsButton::isOpen() const {
    return popover_->get_visible();
}

void DownloadsButton::setOpen(bool open) {
    if (open && !downloads_.items().empty())
        button_->popup();
    else if (!open)
        button_->popdown();
}

std::vector<DownloadRow*> DownloadsButton::rows() const {
    std::vector<DownloadRow*> out;
    for (auto* child = rowsBox_->get_first_child(); child; child = child->get_next_sibling())
        if (auto* row = dynamic_cast<DownloadRow*>(child))
            out.push_back(row);
    return out;
}

void DownloadsButton::update() {
    // Hiding unmaps the button, which closes an open list with it.
    set_visible(!downloads_.items().empty());
    updateRows();
    watchItems();
    updateRing();
}

void DownloadsButton::updateRows() {
    std::unordered_map<Uuid, DownloadRow*> kept;
    Gtk::Widget* previous = nullptr;
    for (const auto& item : downloads_.items()) {
        DownloadRow* row = nullptr;
        if (auto found = rowsByID_.find(item->id()); found != rowsByID_.end()) {
            row = found->second;
            rowsByID_.erase(found);
        } else {
            row = Gtk::make_managed<DownloadRow>(item);
            rowsBox_->append(*row);
        }
        if (previous)
            rowsBox_->reorder_child_after(*row, *previous);
        else
            rowsBox_->reorder_child_at_start(*row);
        previous = row;
        kept.emplace(item->id(), row);
    }
    for (auto& [id, row] : rowsByID_)
        rowsBox_->remove(*row);
    rowsByID_ = std::move(kept);
}

void DownloadsButton::watchItems() {
    for (auto& connection : itemConnections_)
        connection.disconnect();
    itemConnections_.clear();
    for (const auto& item : downloads_.items())
        itemConnections_.push_back(
            item->signalChanged().connect(sigc::mem_fun(*this, &DownloadsButton::updateRing)));
}

void DownloadsButton::updateRing() {
    const auto& items = downloads_.items();
    const auto running = std::find_if(items.begin(), items.end(), [](const auto& item) {
        return item->state() == DownloadItem::State::running;
    });
    ring_->setItem(running == items.end() ? nullptr : *running);
}

void DownloadsButton::on_map() {
    Gtk::Widget::on_map();
    // Follows the window's height while mapped, so an open list keeps
    // fitting when the window is resized.
    auto* native = get_native();
    auto surface = native ? native->get_surface() : Glib::RefPtr<Gdk::Surface>();
    if (surface != watchedSurface_) {
        surfaceHeight_.disconnect();
        watchedSurface_ = surface;
        if (surface)
            surfaceHeight_ = surface->signal_layout().connect([this](int, int) {
                // The window takes its new size after the surface reports
                // it, so the list is fitted once that is done.
                if (isOpen() && !pendingFit_.connected())
                    pendingFit_ = Glib::signal_idle().connect([this] {
                        fitToWindow();
                        return false;
                    });
            });
    }
}

void DownloadsButton::on_unmap() {
    // An open list goes with the button (its window closing, say) rather
    // than coming back by itself when the button shows again.
    setOpen(false);
    surfaceHeight_.disconnect();
    pendingFit_.disconnect();
    watchedSurface_.reset();
    Gtk::Widget::on_unmap();
}

void DownloadsButton::fitToWindow() {
    auto* root = dynamic_cast<Gtk::Widget*>(get_root());
    if (!root)
        return;
    graphene_point_t bottom = GRAPHENE_POINT_INIT(0.f, static_cast<float>(get_height()));
    graphene_point_t inRoot;
    if (!gtk_widget_compute_point(gobj(), root->gobj(), &bottom, &inRoot))
        return;
    int footer = 0;
    for (Gtk::Widget* part : {static_cast<Gtk::Widget*>(divider_), static_cast<Gtk::Widget*>(clear_)}) {
        int minimum = 0, natural = 0, minimumBaseline = 0, naturalBaseline = 0;
        part->measure(Gtk::Orientation::VERTICAL, -1, minimum, natural, minimumBaseline, naturalBaseline);
        footer += natural;
    }
    const int room =
        root->get_height() - static_cast<int>(inRoot.y) - footer - 2 * spacing - 2 * padding - popoverChrome;
    scroller_->set_max_content_height(std::max(room, shortestList));
}

}  // namespace orvo
