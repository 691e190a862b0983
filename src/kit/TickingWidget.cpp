#include "kit/TickingWidget.h"

#include "kit/TimelineClock.h"

namespace orvo {

TickingWidget::~TickingWidget() {
    TimelineClock::shared().remove(this);
}

void TickingWidget::on_map() {
    Gtk::Widget::on_map();
    TimelineClock::shared().add(this, [this] { queue_draw(); });
}

void TickingWidget::on_unmap() {
    TimelineClock::shared().remove(this);
    Gtk::Widget::on_unmap();
}

}  // namespace orvo
