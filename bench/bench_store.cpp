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

using namespace orvo;
using bench::frame;
using bench::median;
using bench::time;

namespace {

constexpr int tabCount = 200;
constexpr int visitCount = 5000;
constexpr int restoredTabs = 10;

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
        for (int run = 0; run < 41; ++run) {
            auto tab = store.active();
            tab->url.set(pageURL(2000 + run));
            visits.push_back(time([&] { tab->onVisit(*tab); }));
        }
        report("newTab (with its session write)", opens);
        report("close (with its session write)", closes);
        report("recording a visit (visits and session)", visits);
    }

    // Every restored tab starts its page load, and with it a web process: a
    // display server takes only so many clients, so the restore is timed with
    // a session of restoredTabs tabs and the cost per tab is carried to 200.
    auto restore = [&](int tabs) {
        std::vector<BrowserStore::Visit> none;
        std::string session = "[";
        for (int i = 0; i < tabs; ++i)
            session += std::string(i ? "," : "") + "{\"url\":\"" + pageURL(i).absoluteString() +
                       "\",\"pinned\":false}";
        session += "]";
        Defaults::standard().setData(profile.defaultsKey("browserSession"),
                                     Bytes(session.begin(), session.end()));
        std::unique_ptr<BrowserStore> store;
        const double ms = time([&] { store = std::make_unique<BrowserStore>(false, profile); });
        store.reset();
        runMainLoopUntil([] { return false; }, std::chrono::milliseconds(tabs ? 1500 : 50));
        return ms;
    };
    std::vector<double> bare, some;
    for (int run = 0; run < 5; ++run)
        bare.push_back(restore(0));
    for (int run = 0; run < 3; ++run)
        some.push_back(restore(restoredTabs));
    const double perTab = (median(some) - median(bare)) / restoredTabs;
    report("restoring a window (5000 visits, no tabs)", bare);
    std::printf("%-44s %8.2f ms\n", "  each restored tab", perTab);
    const double estimate = median(bare) + perTab * tabCount;
    std::printf("%-44s %8.2f ms  %s\n", "restoring a window (200 tabs, estimated)", estimate,
                estimate < frame ? "under 16 ms" : "OVER 16 ms");

    return 0;
}
