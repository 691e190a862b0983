// A real browser window, in this process, on a loopback page that floods
// its own history: every 10 ms it calls history.pushState 100 times, each
// with a new address. The engine refuses a page all but 100 of the entries
// it pushes in its first ten seconds, and none from then on, so the flood
// proper starts about ten seconds in. The benchmark prints the
// longest time the main loop did not turn (so did not draw, nor take a key),
// by the clock and, in brackets, by the main thread's processor time
// (PauseWatch in BenchSupport.h), and the memory this process (the window's,
// the UI process) holds: each second, and a few seconds into the flood
// proper against the end, so a growth during it shows. With --seconds N the
// page is watched for N seconds (20 unless given).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include <glib.h>
#include <gtkmm.h>

#include "BenchRun.h"
#include "BenchSupport.h"

#include "core/BrowserStore.h"
#include "core/BrowserTab.h"
#include "platform/MainLoop.h"
#include "window/BrowserView.h"

using namespace orvo;
using namespace std::chrono_literals;

namespace {

constexpr double goal = 250.0;
// From this long after the page started pushing, the memory is to stay flat.
constexpr auto settled = 13s;

const char* const page = R"(<!doctype html>
<html><head><title>Flood</title></head><body><h1>A page that pushes its history</h1>
<script>window.addEventListener('load', () => {
  let n = 0;
  const flood = () => setInterval(() => {
    for (let i = 0; i < 100; ++i) {
      try { history.pushState({n}, '', '/p?' + n); } catch (e) {}
      ++n;
    }
  }, 10);
  fetch('/loaded?' + Date.now()).finally(flood);
});</script>
</body></html>)";

// This process's resident set in MB, 0 when unknown.
double residentMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = 20;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--seconds" && i + 1 < argc)
            seconds = std::max(15, std::atoi(argv[++i]));
    }
    if (!bench::startInPrivateHome())
        return 1;
    std::printf("A page calling history.pushState 100 times every 10 ms in a browser window, watched for %d s; "
                "load average %s\n",
                seconds, bench::loadAverage().c_str());
    const auto server = bench::startPageServer(page);
    if (!server)
        return 1;

    const Profile profile{Uuid::random(), "Bench", "person", 0};
    auto store = std::make_unique<BrowserStore>(false, profile);
    auto window = std::make_unique<Gtk::Window>();
    window->set_default_size(1280, 800);
    auto* view = Gtk::make_managed<BrowserView>(*store, [] {}, [](const Profile&) {});
    window->set_child(*view);
    window->present();
    runMainLoopUntil([&] { return view->get_width() > 0; }, 10s);
    store->active()->load(*Url::parse(server->url()));
    if (!runMainLoopUntil([&] { return server->hits("/loaded") > 0; }, 60s)) {
        std::printf("the page never loaded\n");
        return 1;
    }

    double atStart = residentMegabytes();
    double afterSettling = 0;
    double highest = atStart;
    bench::PauseWatch watch;
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::seconds(seconds);
    std::string series;
    int quarter = 0;
    while (std::chrono::steady_clock::now() < end) {
        runMainLoopUntil([] { return false; }, 250ms);
        const double now = residentMegabytes();
        if (++quarter % 4 == 0)
            series += " " + std::to_string(static_cast<int>(now));
        highest = std::max(highest, now);
        if (afterSettling == 0 && std::chrono::steady_clock::now() - start >= settled)
            afterSettling = now;
    }
    const double atEnd = residentMegabytes();
    const auto& url = store->active()->url.get();
    WebKitBackForwardList* history = webkit_web_view_get_back_forward_list(store->active()->webView().view());
    std::printf("%-32s longest pause %7.1f ms [%6.1f]  %s\n", "pushState flood", watch.longest(),
                watch.longestWork(), watch.longest() <= goal ? "met" : "MISSED");
    std::printf("%-32s %.0f MB at the flood's start, %.0f MB after %lld s, %.0f MB at the end, %.0f MB at most; "
                "%+.0f MB after the first %lld s\n",
                "UI process memory (RSS)", atStart, afterSettling, static_cast<long long>(settled.count()), atEnd,
                highest, atEnd - afterSettling, static_cast<long long>(settled.count()));
    std::printf("%-32s%s\n", "memory each second (MB)", series.c_str());
    std::printf("%-32s %s, back-forward list of %u entries, %zu visits\n", "at the end",
                url ? url->absoluteString().c_str() : "(none)", webkit_back_forward_list_get_length(history),
                store->visits.get().size());
    return 0;
}
