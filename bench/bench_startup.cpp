// Starts the orvo binary and WebKitGTK's MiniBrowser on the same local page,
// several runs each, and prints side by side the median times from process
// start to the window shown and to the page's load event, and the peak
// memory of the UI process.
//
// Each run starts as a user's start does: in a home of its own, made fresh
// for the run, with a session bus of its own. Orvo's runs are a returning
// user's start (the first-run window already seen); with --first-run they
// are the very first start, onboarding window included.
//
// With --saved-tabs N it times orvo alone, restoring a saved session instead
// of opening an address: a session of one tab against one of N tabs, the
// selected one the same page in both, so the difference is what the other
// saved tabs cost a start. Both start one web process and load one page.
// An empty start (nothing saved, no address: the new-tab page) is timed
// beside them to the moment its window is shown.
//
// A window counts as shown at its first paint: the X server reports the
// first damage to a top-level window made after the process started.
//
// The page reports its load event by requesting /loaded from the server,
// which runs on a thread of its own, so both browsers are timed the same way.
// The UI process's peak resident size (VmHWM) is read from /proc a moment
// after the load, before the process is stopped, so neither its web
// processes nor the bus count towards it. With --maps DIR each run's memory
// map with resident sizes (smaps) at that moment is kept in DIR.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <fcntl.h>
#include <libsoup/soup.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "BenchDisplay.h"
#include "BenchRun.h"
#include "platform/Defaults.h"
#include "support/TestEnvironment.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace orvo::bench;

const char* const page = R"(<!doctype html>
<html><head><title>Bench page</title><style>body{font:16px sans-serif;margin:40px}</style></head>
<body><h1>Orvo start-up benchmark</h1>
<p>A small page with some text, a list and a script that reports the load event.</p>
<ul><li>one</li><li>two</li><li>three</li></ul>
<script>window.addEventListener('load', () => fetch('/loaded?' + Date.now()));</script>
</body></html>)";

struct Run {
    double shownMillis;
    double millis;  // to the page's load event; for a start without a page, to its window shown
    double peakMiB;
};

// Watches the display for the first paint of a top-level window made after
// the watch began.
class FirstPaint : DamageWatch {
  public:
    FirstPaint() : DamageWatch(nullptr) {}

    // The moment of the first paint, waiting no longer than `limit`.
    std::optional<Clock::time_point> wait(std::chrono::milliseconds limit) {
        if (!display_)
            return std::nullopt;
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            while (XPending(display_)) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type == CreateNotify) {
                    // Watched from its creation, so no paint comes before.
                    XDamageCreate(display_, event.xcreatewindow.window, XDamageReportNonEmpty);
                    XFlush(display_);
                } else if (event.type == damageEvent_ + XDamageNotify) {
                    return Clock::now();
                }
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            pollfd fd{ConnectionNumber(display_), POLLIN, 0};
            poll(&fd, 1, static_cast<int>(std::max<long>(1, left.count())));
        }
        return std::nullopt;
    }
};

// The time a started browser is given after its page has loaded before its
// peak memory is read: work it puts off until just after the first page
// still counts.
constexpr auto settle = std::chrono::milliseconds(1500);

// The peak resident size of a running process, in MiB; none once it has gone.
std::optional<double> peakMiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    }
    return std::nullopt;
}

// Copies the process's memory map with its resident sizes (smaps) into a
// file, for a look at where the peak went.
void saveMaps(pid_t pid, const std::filesystem::path& to) {
    // Read as a stream: /proc gives its files no size to copy by.
    std::ifstream from("/proc/" + std::to_string(pid) + "/smaps");
    std::ofstream(to) << from.rdbuf();
}

// A saved session of `tabs` tabs, the first (the one selected at restore)
// on `page`, the others on pages of the same server never asked for.
std::string savedSession(const std::string& page, int tabs) {
    std::string session = "[";
    for (int i = 0; i < tabs; ++i) {
        const std::string url = i == 0 ? page : page + "saved/" + std::to_string(i);
        session += std::string(i ? "," : "") + "{\"url\":\"" + url + "\",\"pinned\":false}";
    }
    return session + "]";
}

std::optional<Run> runOnce(PageServer& server,
                           const std::string& binary,
                           const std::vector<std::string>& args,
                           bool returning,
                           const std::string& session,
                           bool hasPage,
                           const std::filesystem::path& mapsTo) {
    RunHome home = makeRunHome("run");
    if (returning || !session.empty()) {
        orvo::Defaults defaults(home.root / ".config" / "orvo" / "defaults.sqlite3");
        // What the first start leaves behind: the first-run window was seen.
        defaults.setBool("onboarded", true);
        if (!session.empty())
            defaults.setData("browserSession", orvo::Bytes(session.begin(), session.end()));
    }
    std::optional<Run> result;
    {
        SessionBus bus(home);
        if (bus.address().empty())
            return std::nullopt;
        home.environment.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus.address());
        const Command command(binary, args, home.environment);

        server.reset();
        FirstPaint firstPaint;
        const auto start = Clock::now();
        const pid_t child = command.start();
        if (child < 0)
            return std::nullopt;
        const auto shown = firstPaint.wait(std::chrono::seconds(60));
        const auto loaded = hasPage ? server.waitLoaded(std::chrono::seconds(60)) : shown;
        std::optional<double> peak;
        if (loaded) {
            std::this_thread::sleep_for(settle);
            peak = peakMiB(child);
            if (!mapsTo.empty())
                saveMaps(child, mapsTo);
        }
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
        const auto since = [&](Clock::time_point t) { return std::chrono::duration<double, std::milli>(t - start).count(); };
        if (shown && loaded && peak)
            result = Run{since(*shown), since(*loaded), *peak};
    }
    removeRunHome(home);
    return result;
}


}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    bool returning = true;
    std::string orvo = ORVO_BINARY;
    std::filesystem::path mapsDir;
    int savedTabs = 0;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, atoi(argv[++i]));
        else if (arg == "--orvo" && i + 1 < argc)
            orvo = argv[++i];
        else if (arg == "--first-run")
            returning = false;
        else if (arg == "--maps" && i + 1 < argc)
            mapsDir = std::filesystem::absolute(argv[++i]);
        else if (arg == "--saved-tabs" && i + 1 < argc)
            savedTabs = std::max(2, atoi(argv[++i]));
    }

    // Every run's home is made inside this one, which goes at exit.
    orvo::test::makePrivateHome();

    const auto server = startPageServer(page);
    if (!server)
        return 1;
    const std::string url = server->url();
    const auto miniBrowser = findMiniBrowser();

    struct Subject {
        std::string name;
        std::string binary;
        std::vector<std::string> args;
        std::string session;
        bool hasPage = true;
        std::vector<double> shown, millis, peaks;
    };
    std::vector<Subject> subjects;
    if (savedTabs) {
        subjects.push_back({"1 tab", orvo, {}, savedSession(url, 1)});
        subjects.push_back({std::to_string(savedTabs) + " tabs", orvo, {}, savedSession(url, savedTabs)});
        subjects.push_back({"empty", orvo, {}, {}, false});
    } else {
        subjects.push_back({"orvo", orvo, {url}, {}});
        if (!miniBrowser.empty())
            subjects.push_back({"MiniBrowser", miniBrowser.string(), {url}, {}});
        else
            printf("MiniBrowser not found (package libwebkitgtk-6.0-4); timing orvo alone\n");
    }

    const std::string loadBefore = loadAverage();
    // Alternate the subjects so that a slow phase of the machine hits both.
    for (int r = 0; r < runs; ++r) {
        for (auto& s : subjects) {
            const auto mapsTo =
                mapsDir.empty() ? mapsDir : mapsDir / (s.name + "-" + std::to_string(r + 1) + ".smaps");
            if (auto run = runOnce(*server, s.binary, s.args, returning, s.session, s.hasPage, mapsTo)) {
                s.shown.push_back(run->shownMillis);
                s.millis.push_back(run->millis);
                s.peaks.push_back(run->peakMiB);
            }
        }
    }

    printf("start-up to window shown and to page loaded, %s, fresh home and session bus per run, %d runs each "
           "(median)\n",
           savedTabs ? "restoring a saved session" : returning ? "returning user" : "first run", runs);
    printf("load average before %s, after %s\n", loadBefore.c_str(), loadAverage().c_str());
    printf("%-12s %12s %12s %16s %6s\n", savedTabs ? "session" : "browser", "shown (ms)", "loaded (ms)",
           "UI peak (MiB)", "runs");
    for (const auto& s : subjects) {
        if (s.millis.empty()) {
            printf("%-12s %12s %12s %16s %6d\n", s.name.c_str(), "failed", "-", "-", 0);
            continue;
        }
        if (s.hasPage)
            printf("%-12s %12.1f %12.1f %16.1f %6zu\n", s.name.c_str(), runMedian(s.shown), runMedian(s.millis),
                   runMedian(s.peaks), s.millis.size());
        else
            printf("%-12s %12.1f %12s %16.1f %6zu\n", s.name.c_str(), runMedian(s.shown), "-", runMedian(s.peaks),
                   s.millis.size());
    }
    if (savedTabs && !subjects[0].millis.empty() && !subjects[1].millis.empty()) {
        const double t = runMedian(subjects[1].millis) / runMedian(subjects[0].millis);
        const double m = runMedian(subjects[1].peaks) / runMedian(subjects[0].peaks);
        printf("%d saved tabs / 1: page loaded %.2fx (goal at most 1.10x): %s\n", savedTabs, t,
               t <= 1.1 ? "met" : "NOT met");
        printf("%d saved tabs / 1: UI peak memory %.2fx\n", savedTabs, m);
        if (!subjects[2].shown.empty()) {
            const double w = runMedian(subjects[1].shown) / runMedian(subjects[2].shown);
            printf("%d saved tabs / empty start: window shown %.2fx (goal at most 1.10x): %s\n", savedTabs, w,
                   w <= 1.1 ? "met" : "NOT met");
        }
    } else if (subjects.size() == 2 && !subjects[0].millis.empty() && !subjects[1].millis.empty()) {
        const double t = runMedian(subjects[0].millis) / runMedian(subjects[1].millis);
        const double m = runMedian(subjects[0].peaks) / runMedian(subjects[1].peaks);
        printf("orvo / MiniBrowser: time %.2fx (goal at most 1.00x): %s\n", t, t <= 1.0 ? "met" : "NOT met");
        printf("orvo / MiniBrowser: UI peak memory %.2fx (goal at most 1.00x): %s\n", m,
               m <= 1.0 ? "met" : "NOT met");
    }
    return 0;
}
