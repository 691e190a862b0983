// How long a tab operation takes in a window of 100 tabs in 10 groups, and
// of 200 tabs in 20 groups with 5000 visits, with its tab column: the
// store's operation with everything that observes it synchronously (the
// column moving, adding or dropping its rows and tiles, the window hosting
// the pages), then the next frame the window paints (layout, drawing and
// rendering). The window is made as the application makes its own: no
// system title bar, the application menu in its More menu. Each figure is
// the median of 41 runs. At 100 tabs their sum must stay under one frame
// (16 ms); at 200 the operation alone under 4 ms. The operation's processor
// time is given beside it: on a busy machine the wall time also counts
// waiting for a processor.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glib.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include "BenchSupport.h"

#include "core/BrowserStore.h"
#include "core/BrowserTab.h"
#include "platform/Defaults.h"
#include "platform/MainLoop.h"
#include "support/WidgetRender.h"
#include "window/BrowserTabColumn.h"
#include "window/BrowserView.h"

using namespace orvo;
using bench::frame;
using bench::median;
using bench::threadTime;
using bench::time;

namespace {

constexpr int tabsPerGroup = 10;
constexpr int runs = 41;
// Orvo's own work per operation (the store and the views, before the
// frame) at 200 tabs; the whole operation with its frame at 100 tabs.
constexpr double ownWorkGoal = 4.0;

// Lets the window paint whatever is pending, so every run starts settled.
void settle(Gtk::Widget& widget) {
    test::waitForPaint(widget);
}

// The work of the next frame the window paints: from the frame clock's
// before-paint to its after-paint, which spans the layout pass, drawing the
// widgets into render nodes and rendering them.
double nextFrame(Gtk::Widget& view) {
    struct Frame {
        std::chrono::steady_clock::time_point start;
        double length = -1;
    } painted;
    GdkFrameClock* clock = gtk_widget_get_frame_clock(view.gobj());
    const gulong before = g_signal_connect_swapped(
        clock, "before-paint", G_CALLBACK(+[](Frame* f) { f->start = std::chrono::steady_clock::now(); }),
        &painted);
    const gulong after = g_signal_connect_swapped(
        clock, "after-paint", G_CALLBACK(+[](Frame* f) {
            f->length = bench::Milliseconds(std::chrono::steady_clock::now() - f->start).count();
        }),
        &painted);
    runMainLoopUntil([&] { return painted.length >= 0; }, std::chrono::seconds(5));
    g_signal_handler_disconnect(clock, before);
    g_signal_handler_disconnect(clock, after);
    return painted.length;
}

struct Figures {
    std::vector<double> operation, processor, frame;
};

// The processor time of this thread, in milliseconds.
void measure(Gtk::Widget& view, Figures& figures, const std::function<void()>& operation) {
    settle(view);
    const double before = threadTime();
    figures.operation.push_back(time(operation));
    figures.processor.push_back(threadTime() - before);
    figures.frame.push_back(nextFrame(view));
}

void report(const char* what, const Figures& figures, bool ownWorkOnly) {
    const double operation = median(figures.operation);
    const double processor = median(figures.processor);
    const double painted = median(figures.frame);
    const double total = operation + painted;
    const bool met = ownWorkOnly ? operation < ownWorkGoal : total < frame;
    std::printf("%-30s %7.2f (%5.2f) + %7.2f = %7.2f ms  %s\n", what, operation, processor, painted, total,
                met ? (ownWorkOnly ? "own work under 4 ms" : "under 16 ms")
                    : (ownWorkOnly ? "own work OVER 4 ms" : "OVER 16 ms"));
}

void storeVisits(const Profile& profile, int count) {
    std::vector<BrowserStore::Visit> visits;
    const auto now = BrowserStore::Clock::now();
    for (int i = 0; i < count; ++i)
        visits.push_back({Uuid::random(), *Url::parse("http://127.0.0.1:9/visit/" + std::to_string(i)),
                          "Visit " + std::to_string(i), now - std::chrono::seconds(count - i)});
    Records::writeList(Defaults::standard(), profile.defaultsKey("browserVisits"), visits);
}

// One window of `groupCount` groups of ten tabs and `visitCount` visits.
// The goal at 200 tabs is Orvo's own work alone; at 100 the whole operation
// with its frame.
void run(int groupCount, int visitCount, bool ownWorkOnly) {
    const Profile profile{Uuid::random(), "Bench", "person", 0};
    storeVisits(profile, visitCount);
    {
        BrowserStore store(false, profile);
        Gtk::Window window;
        // As the application's windows: the top bar is the title bar.
        auto* noTitleBar = Gtk::make_managed<Gtk::Box>();
        noTitleBar->set_visible(false);
        window.set_titlebar(*noTitleBar);
        auto* view = Gtk::make_managed<BrowserView>(
            store, [] {}, [](const Profile&) {});
        auto application = Gio::Menu::create();
        application->append("About Orvo", "app.about");
        application->append("Quit", "app.quit");
        view->setApplicationMenu(application);
        window.set_child(*view);
        window.set_default_size(1280, 820);
        window.present();

        // Tabs on the new-tab page: no page loads, so only the window's own
        // work is timed.
        const auto first = store.tabs.get();
        std::vector<BrowserStore::TabPtr> tabs;
        for (int g = 0; g < groupCount; ++g) {
            const auto lead = store.newTab(std::nullopt, false);
            tabs.push_back(lead);
            const auto group = store.newGroup(*lead);
            for (int i = 1; i < tabsPerGroup; ++i) {
                const auto tab = store.newTab(std::nullopt, false);
                tab->groupID.set(group.id);
                tabs.push_back(tab);
            }
        }
        store.changedGroups();
        for (const auto& tab : first)
            store.close(*tab);
        store.select(*tabs[tabs.size() / 2 + 5]);
        runMainLoopUntil([&] { return view->get_mapped() && view->column().get_width() > 0; },
                         std::chrono::seconds(10));
        // Every tab has its row before anything is timed.
        runMainLoopUntil([&] { return !view->column().rowsPending(); }, std::chrono::seconds(10));
        settle(*view);
        // What the window holds, as read back from the store.
        std::printf("Tab column with %zu tabs in %zu groups and %zu visits (median of %d runs)\n",
                    store.tabs.get().size(), store.groups.get().size(), store.visits.get().size(), runs);
        std::printf("%-30s %7s %7s   %7s   %7s\n", "", "store", "(cpu)", "frame", "total");

        Figures opens, closes, pins, unpins;
        for (int run = 0; run < runs; ++run) {
            BrowserStore::TabPtr opened;
            measure(*view, opens, [&] { opened = store.newTab(std::nullopt, true); });
            measure(*view, closes, [&] { store.close(*opened); });
            // A grouped tab in the middle becomes the last pinned tile and
            // goes back to its group.
            const auto& moving = tabs[tabs.size() / 3 + static_cast<std::size_t>(run % 20)];
            measure(*view, pins, [&] { store.togglePin(*moving); });
            measure(*view, unpins, [&] { store.togglePin(*moving); });
        }
        report("open a tab (selected)", opens, ownWorkOnly);
        report("close the selected tab", closes, ownWorkOnly);
        report("pin a grouped tab", pins, ownWorkOnly);
        report("unpin it", unpins, ownWorkOnly);
        window.destroy();
    }
    runMainLoopUntil([] { return false; }, std::chrono::milliseconds(300));
}

}  // namespace

int main() {
    if (!bench::startInPrivateHome())
        return 1;
    run(10, 0, false);
    run(20, 5000, true);
    std::printf("The frame is GTK's: layout, drawing and rendering the window, most of it\n"
                "the renderer filling and compositing window-sized surfaces.\n");
    return 0;
}
