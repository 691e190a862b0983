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
        {
            BrowserStore store(false, profile);
            Gtk::Window window;
            auto* view = Gtk::make_managed<BrowserView>(
                store, [] {}, [](const Profile&) {});
            window.set_child(*view);
            window.set_default_size(1280, 800);
            window.present();
            test::waitForPaint(*view);
            result.ms = bench::Milliseconds(std::chrono::steady_clock::now() - start).count();
            const auto& list = store.tabs.get();
            result.webViews =
                std::count_if(list.begin(), list.end(), [](const auto& t) { return t->hasWebView(); });
            window.destroy();
        }
        runMainLoopUntil([] { return false; }, std::chrono::milliseconds(300));
        return result;
    };
    const auto medianOf = [](int runs, const std::function<Restore()>& once) {
        std::vector<double> times;
        long webViews = 0;
        for (int run = 0; run < runs; ++run) {
            const Restore r = once();
            times.push_back(r.ms);
            webViews = std::max(webViews, r.webViews);
        }
        return Restore{median(times), webViews};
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

    const Restore emptyWindow = medianOf(5, [&] { return restoreWindow(0); });
    const Restore fullWindow = medianOf(5, [&] { return restoreWindow(tabCount); });
    const double ratio = fullWindow.ms / emptyWindow.ms;
    std::printf("%-44s %8.2f ms\n", "window shown, empty session", emptyWindow.ms);
    std::printf("%-44s %8.2f ms  %.2fx of empty (goal 1.1x): %s\n", "window shown, 200 saved tabs", fullWindow.ms,
                ratio, ratio <= 1.1 ? "met" : "NOT met");
    std::printf("%-44s %8ld     goal 1 (the shown tab): %s\n", "web views after restoring 200 tabs",
                fullWindow.webViews, fullWindow.webViews == 1 ? "met" : "NOT met");
    const Restore thousand = medianOf(1, [&] { return restoreWindow(1000); });
    std::printf("%-44s %8.2f ms  %ld web view(s)\n", "window shown, 1000 saved tabs", thousand.ms,
                thousand.webViews);

    return 0;
}
