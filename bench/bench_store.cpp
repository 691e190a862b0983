// Times the window store at a large size: 200 tabs and 5000 visits. Each
// figure is the median of several runs of one operation, including the
// synchronous writes to the defaults database that the operation makes.
#include <algorithm>
#include <chrono>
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
using bench::time;

namespace {

constexpr int tabCount = 200;
constexpr int visitCount = 5000;

void report(const char* what, const std::vector<double>& runs) {
    const double value = median(runs);
    std::printf("%-44s %8.2f ms  %s\n", what, value, value < frame ? "under 16 ms" : "OVER 16 ms");
}

Url pageURL(int i) {
    return *Url::parse("http://127.0.0.1:9/page/" + std::to_string(i));
}

// The tabs' addresses are given as a finished navigation would, without
// starting 200 page loads: what is timed is the store's own work.
BrowserStore::TabPtr addTab(BrowserStore& store, int i) {
    auto tab = store.newTab(std::nullopt, false);
    tab->url.set(pageURL(i));
    return tab;
}

void storeVisits(const Profile& profile) {
    std::vector<BrowserStore::Visit> visits;
    const auto now = BrowserStore::Clock::now();
    for (int i = 0; i < visitCount; ++i)
        visits.push_back({Uuid::random(), pageURL(i), "Page " + std::to_string(i),
                          now - std::chrono::seconds(visitCount - i)});
    Records::writeList(Defaults::standard(), profile.defaultsKey("browserVisits"), visits);
}

}  // namespace

int main() {
    if (!bench::startInPrivateHome())
        return 1;

    const Profile profile{Uuid::random(), "Bench", "person", 0};
    storeVisits(profile);
    std::printf("Window store with %d tabs and %d visits (median of runs)\n", tabCount, visitCount);

    {
        BrowserStore store(false, profile);
        for (int i = 0; i < tabCount; ++i)
            addTab(store, i);
        store.changedGroups();  // writes the session with all 200 addresses

        // The new tab shows the new-tab page, so no web process is started;
        // the session written holds the 200 other tabs either way.
        std::vector<double> opens, closes, visits;
        for (int run = 0; run < 41; ++run) {
            BrowserStore::TabPtr tab;
            opens.push_back(time([&] { tab = store.newTab(std::nullopt, true); }));
            tab->url.set(pageURL(1000 + run));
            closes.push_back(time([&] { store.close(*tab); }));
        }
        for (int run = 0; run < 101; ++run) {
            auto tab = store.active();
            tab->url.set(pageURL(2000 + run));
            visits.push_back(time([&] { tab->onVisit(*tab); }));
        }
        report("newTab (with its session write)", opens);
        report("close (with its session write)", closes);
        report("recording a visit (visits and session)", visits);
        std::sort(visits.begin(), visits.end());
        const double p95 = visits[visits.size() * 95 / 100];
        std::printf("%-44s %8.2f ms  %s\n", "  95th percentile", p95, p95 < 1 ? "under the 1 ms goal" : "OVER the 1 ms goal");
    }

    // Restoring: the store alone with a saved session of 0, 200 and 1000
    // tabs, then a whole window (store, views, first painted frame) with 0
    // and 200. Restored tabs other than the selected one stay unloaded, so
    // a large session costs about what an empty one does.
    const auto saveSession = [&](int tabs) {
        std::string session = "[";
        for (int i = 0; i < tabs; ++i)
            session += std::string(i ? "," : "") + "{\"url\":\"" + pageURL(i).absoluteString() +
                       "\",\"pinned\":false}";
        session += "]";
        Defaults::standard().setData(profile.defaultsKey("browserSession"),
                                     Bytes(session.begin(), session.end()));
    };
    struct Restore {
        double ms = 0;
        long webViews = 0;
        double allRows = 0;  // until the tab column has every row
        // Where the time to the first frame goes: the store's restore, making
        // the views, showing the window (layout of what it shows) and the
        // wait for the first painted frame.
        double store = 0, views = 0, present = 0, paint = 0;
        double processor = 0;  // the UI thread's own time to the first frame
    };
    const auto restoreStore = [&](int tabs) {
        saveSession(tabs);
        std::unique_ptr<BrowserStore> store;
        Restore result;
        result.ms = time([&] { store = std::make_unique<BrowserStore>(false, profile); });
        const auto& list = store->tabs.get();
        result.webViews = std::count_if(list.begin(), list.end(), [](const auto& t) { return t->hasWebView(); });
        store.reset();
        runMainLoopUntil([] { return false; }, std::chrono::milliseconds(100));
        return result;
    };
    const auto restoreWindow = [&](int tabs) {
        saveSession(tabs);
        Restore result;
        const auto start = std::chrono::steady_clock::now();
        const double processorStart = bench::threadTime();
        {
            const auto since = [](std::chrono::steady_clock::time_point from) {
                return bench::Milliseconds(std::chrono::steady_clock::now() - from).count();
            };
            // As a window's store: the shown tab loads once the window has
            // painted its first frame (the window controller releases it).
            BrowserStore store(false, profile, BrowserStore::ShownTabs::holdUntilReleased);
            result.store = since(start);
            auto phase = std::chrono::steady_clock::now();
            Gtk::Window window;
            auto* view = Gtk::make_managed<BrowserView>(
                store, [] {}, [](const Profile&) {});
            window.set_child(*view);
            window.set_default_size(1280, 800);
            result.views = since(phase);
            phase = std::chrono::steady_clock::now();
            window.present();
            result.present = since(phase);
            phase = std::chrono::steady_clock::now();
            test::waitForPaint(*view);
            result.paint = since(phase);
            result.ms = since(start);
            result.processor = bench::threadTime() - processorStart;
            store.releaseShownTabs();
            runMainLoopUntil([&] { return !view->column().rowsPending(); }, std::chrono::seconds(10));
            result.allRows = bench::Milliseconds(std::chrono::steady_clock::now() - start).count();
            const auto& list = store.tabs.get();
            result.webViews =
                std::count_if(list.begin(), list.end(), [](const auto& t) { return t->hasWebView(); });
            window.destroy();
        }
        runMainLoopUntil([] { return false; }, std::chrono::milliseconds(300));
        return result;
    };
    // Each figure the median of the runs' figures (the web views the most seen).
    const auto summary = [](const std::vector<Restore>& runs) {
        std::vector<double> times, allRows, store, views, present, paint, processor;
        long webViews = 0;
        for (const Restore& r : runs) {
            times.push_back(r.ms);
            allRows.push_back(r.allRows);
            store.push_back(r.store);
            views.push_back(r.views);
            present.push_back(r.present);
            paint.push_back(r.paint);
            processor.push_back(r.processor);
            webViews = std::max(webViews, r.webViews);
        }
        return Restore{median(times), webViews,      median(allRows), median(store),
                       median(views), median(present), median(paint),   median(processor)};
    };
    const auto medianOf = [&](int runs, const std::function<Restore()>& once) {
        std::vector<Restore> results;
        for (int run = 0; run < runs; ++run)
            results.push_back(once());
        return summary(results);
    };

    // The same store of a profile without visits: the difference is what
    // reading the 5000 visits costs.
    const Profile empty{Uuid::random(), "Empty", "person", 0};
    std::vector<double> emptyRuns;
    for (int run = 0; run < 7; ++run) {
        std::unique_ptr<BrowserStore> store;
        emptyRuns.push_back(time([&] { store = std::make_unique<BrowserStore>(false, empty); }));
        store.reset();
        runMainLoopUntil([] { return false; }, std::chrono::milliseconds(100));
    }
    const Restore bare = medianOf(7, [&] { return restoreStore(0); });
    std::printf("%-44s %8.2f ms\n", "restoring a store (no visits, no tabs)", median(emptyRuns));
    const Restore many = medianOf(7, [&] { return restoreStore(tabCount); });
    const Restore huge = medianOf(3, [&] { return restoreStore(1000); });
    std::printf("%-44s %8.2f ms  %s\n", "restoring a store (5000 visits, no tabs)", bare.ms,
                bare.ms < 5 ? "under the 5 ms goal" : "OVER the 5 ms goal");
    std::printf("%-44s %8.2f ms  %ld web view(s)\n", "restoring a store (200 saved tabs)", many.ms, many.webViews);
    std::printf("%-44s %8.2f ms  %ld web view(s)\n", "restoring a store (1000 saved tabs)", huge.ms, huge.webViews);

    // The two windows in turn, so a change of the machine's load weighs on
    // both alike.
    std::vector<Restore> emptyWindowRuns, fullRuns;
    for (int run = 0; run < 9; ++run) {
        emptyWindowRuns.push_back(restoreWindow(0));
        fullRuns.push_back(restoreWindow(tabCount));
    }
    const Restore emptyWindow = summary(emptyWindowRuns);
    const Restore fullWindow = summary(fullRuns);
    const auto phases = [](const char* what, const Restore& r) {
        std::printf("  %-42s store %.1f, views %.1f, showing %.1f, first frame %.1f ms; UI thread busy %.1f ms\n",
                    what, r.store, r.views, r.present, r.paint, r.processor);
    };
    const double ratio = fullWindow.ms / emptyWindow.ms;
    std::printf("%-44s %8.2f ms\n", "window shown, empty session", emptyWindow.ms);
    std::printf("%-44s %8.2f ms  %.2fx of empty (goal 1.1x): %s\n", "window shown, 200 saved tabs", fullWindow.ms,
                ratio, ratio <= 1.1 ? "met" : "NOT met");
    std::printf("%-44s %8.2f ms\n", "  until every tab has its row", fullWindow.allRows);
    phases("empty session:", emptyWindow);
    phases("200 saved tabs:", fullWindow);
    std::printf("%-44s %8ld     goal 1 (the shown tab): %s\n", "web views after restoring 200 tabs",
                fullWindow.webViews, fullWindow.webViews == 1 ? "met" : "NOT met");
    const Restore thousand = medianOf(1, [&] { return restoreWindow(1000); });
    std::printf("%-44s %8.2f ms  %ld web view(s)\n", "window shown, 1000 saved tabs", thousand.ms,
                thousand.webViews);
    std::printf("%-44s %8.2f ms\n", "  until every tab has its row", thousand.allRows);

    return 0;
}
