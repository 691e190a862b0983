// How long one frame of the assistant's face takes: the 143 cells, and the
// cells plus painting them into a render node. A face redraws about 30
// times a second, so a frame must stay far below 33 ms.

#include <chrono>
#include <cstdio>

#include <gtkmm.h>
#include <gtkmm/init.h>

#include "core/Desk.h"
#include "kit/DotFaceModel.h"
#include "kit/DotFaceView.h"

using namespace orvo;
using Clock = std::chrono::steady_clock;

int main() {
    constexpr int frames = 200000;
    double sink = 0;
    auto start = Clock::now();
    for (int i = 0; i < frames; ++i) {
        const auto cells = DotFaceModel::cells(Moods::all[i % 9], i * 0.3, 0, 1e9);
        sink += cells[71].opacity;
    }
    const double cellsMicros =
        std::chrono::duration<double, std::micro>(Clock::now() - start).count() / frames;
    std::printf("DotFaceModel::cells: %.2f us per frame (checksum %.1f)\n", cellsMicros, sink);

    if (!gtk_init_check()) {
        std::printf("painting: skipped, no display\n");
        return 0;
    }
    Gtk::init_gtkmm_internals();
    constexpr int paints = 5000;
    start = Clock::now();
    for (int i = 0; i < paints; ++i) {
        auto snapshot = Gtk::Snapshot::create();
        const auto cells = DotFaceModel::cells(Mood::happy, i * 0.3, 0, 1e9);
        DotFaceView::paint(snapshot, cells, 5, 1.4, Desk::sky);
        GskRenderNode* node = gtk_snapshot_free_to_node(GTK_SNAPSHOT(g_object_ref(snapshot->gobj())));
        if (node)
            gsk_render_node_unref(node);
    }
    const double paintMicros =
        std::chrono::duration<double, std::micro>(Clock::now() - start).count() / paints;
    std::printf("DotFaceView frame (cells + painting 143 dots, 5-point dots): %.1f us\n", paintMicros);
    return 0;
}
