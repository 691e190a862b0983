#include "kit/BlurFadeRevealer.h"

#include <gtkmm/binlayout.h>
#include <gtkmm/snapshot.h>

namespace orvo {

BlurFadeRevealer::BlurFadeRevealer() : progress_(*this, 0.0, [this](double) { queue_draw(); }) {
    set_layout_manager(Gtk::BinLayout::create());
    // Held by the widget tree, this widget is destroyed too late to let go
    // of its child in the destructor; the tree disposes of it first.
    signal_destroy().connect(sigc::mem_fun(*this, &BlurFadeRevealer::releaseChild));
    // A hidden child leaves the layout only once the removal has played out.
    progress_.onSettled([this] {
        if (child_ && !revealed_)
            gtk_widget_set_visible(child_, false);
    });
}

BlurFadeRevealer::~BlurFadeRevealer() {
    releaseChild();
}

Gtk::Widget* BlurFadeRevealer::child() const {
    return child_ ? Glib::wrap(child_) : nullptr;
}

void BlurFadeRevealer::releaseChild() {
    if (!child_)
        return;
    // The GTK widget may outlive its C++ wrapper while it is our child, so
    // it is held and released at the C level.
    g_object_weak_unref(G_OBJECT(child_), &BlurFadeRevealer::onChildFinalized, this);
    gtk_widget_unparent(child_);
    child_ = nullptr;
}

void BlurFadeRevealer::onChildFinalized(gpointer self, GObject*) {
    static_cast<BlurFadeRevealer*>(self)->child_ = nullptr;
}

void BlurFadeRevealer::setChild(Gtk::Widget& child) {
    releaseChild();
    child_ = child.gobj();
    g_object_weak_ref(G_OBJECT(child_), &BlurFadeRevealer::onChildFinalized, this);
    gtk_widget_set_parent(child_, gobj());
    gtk_widget_set_visible(child_, revealed_ || progress_.value() > 0);
}

void BlurFadeRevealer::setRevealed(bool revealed, const Spring& spring) {
    if (revealed == revealed_)
        return;
    revealed_ = revealed;
    if (child_ && revealed)
        gtk_widget_set_visible(child_, true);
    progress_.animate(revealed ? 1.0 : 0.0, spring);
}

void BlurFadeRevealer::setRevealedAtOnce(bool revealed) {
    revealed_ = revealed;
    if (child_ && revealed)
        gtk_widget_set_visible(child_, true);
    progress_.set(revealed ? 1.0 : 0.0);
    queue_draw();
}

void BlurFadeRevealer::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    if (!child_ || !gtk_widget_get_visible(child_))
        return;
    const auto frame = BlurFade::transition(progress_.value());
    if (frame.opacity <= 0)
        return;
    const float w = static_cast<float>(get_width());
    snapshot->save();
    graphene_point_t top = GRAPHENE_POINT_INIT(w / 2, 0.f);
    graphene_point_t back = GRAPHENE_POINT_INIT(-w / 2, 0.f);
    gtk_snapshot_translate(snapshot->gobj(), &top);
    snapshot->scale(static_cast<float>(frame.scale), static_cast<float>(frame.scale));
    gtk_snapshot_translate(snapshot->gobj(), &back);
    snapshot->push_opacity(frame.opacity);
    snapshot->push_blur(frame.blur);
    gtk_widget_snapshot_child(gobj(), child_, snapshot->gobj());
    snapshot->pop();
    snapshot->pop();
    snapshot->restore();
}

}  // namespace orvo
