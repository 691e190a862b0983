/*
 * Builds a card from nested widgets: the outer box carries the shadow, the overlay inside it clips
 * to the rounded shape, and an empty box stands in while there is no content. Layers hang on the
 * same overlay, so they stay when setContent() swaps the main child.
 */
#include "window/PageCardFrame.h"

#include "kit/DeskStyle.h"

namespace orvo {

namespace {

const char* const sheet = R"(
.page-card { border-radius: 16px; box-shadow: 0 6px 15px rgba(0, 0, 0, 0.07); }
.page-card.white { background-color: #ffffff; }
.page-card-clip { border-radius: 16px; }
)";

}  // namespace

PageCardFrame::PageCardFrame(bool whiteFill) {
    DeskStyle::addSheet("page-card", sheet);
    add_css_class("page-card");
    if (whiteFill)
        add_css_class("white");
    set_hexpand(true);
    set_vexpand(true);

    clip_.add_css_class("page-card-clip");
    clip_.set_overflow(Gtk::Overflow::HIDDEN);
    clip_.set_hexpand(true);
    clip_.set_vexpand(true);
    // Without content the card is still a card of the full size.
    ground_.set_hexpand(true);
    ground_.set_vexpand(true);
    clip_.set_child(ground_);
    append(clip_);
}

void PageCardFrame::setContent(Gtk::Widget* content) {
    // Setting the same content again must not take it out and put it back, which would unrealize
    // it.
    if (content == content_)
        return;
    clip_.unset_child();
    content_ = content;
    if (content_)
        clip_.set_child(*content_);
    else
        clip_.set_child(ground_);
}

void PageCardFrame::addLayer(Gtk::Widget& layer) {
    clip_.add_overlay(layer);
}

// The ground stands in for missing content, so there is a main child to insert after.
void PageCardFrame::addBottomLayer(Gtk::Widget& layer) {
    // The overlay draws its children in order, the content first.
    gtk_widget_insert_after(layer.gobj(), GTK_WIDGET(clip_.gobj()), clip_.get_child()->gobj());
}

// A layer that sits elsewhere, or was already removed, is left alone.
void PageCardFrame::removeLayer(Gtk::Widget& layer) {
    if (layer.get_parent() == &clip_)
        clip_.remove_overlay(layer);
}

}  // namespace orvo
