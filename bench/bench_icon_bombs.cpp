// Starts the orvo binary, in a home and on a session bus of its own, on a
// loopback page that reloads itself every second and names icons, and
// measures how long the UI thread goes without answering while the page
// reloads a fixed number of times: once with ordinary small icons, for
// comparison, and once with five icon bombs (a one-bit PNG of 65535 by 65535
// pixels, an ICO holding it, a GIF and a WebP declaring that size, and the
// PNG again as /favicon.ico), half a gigabyte of pixels each for a few
// hundred kilobytes on the wire.
//
// The pause is the longest time an org.gtk.Actions.List call on the
// application's object path, asked every 100 ms, took to come back
// (BenchProbe.h); beside it, in brackets, the processor time the UI thread
// spent meanwhile. With --reloads N each case runs for N reloads (20 unless
// given).

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>

#include "BenchProbe.h"
#include "BenchRun.h"
#include "platform/Defaults.h"
#include "support/TestEnvironment.h"
#include "support/TestImages.h"

namespace {

using namespace orvo::bench;
using namespace std::chrono_literals;

constexpr double goal = 50.0;
constexpr const char* applicationID = "eu.drelk.Orvo";

// Every icon the page names, the reload a second after its load, and the
// load reported to the server.
const char* const page = R"(<!doctype html>
<html><head><title>Icons</title>
<link rel="icon" href="/icon.png"><link rel="icon" href="/icon.ico">
<link rel="icon" href="/icon.gif"><link rel="icon" href="/icon.webp">
</head><body><h1>A page that reloads every second</h1>
<script>window.addEventListener('load', () => {
  fetch('/loaded?' + Date.now());
  setTimeout(() => location.reload(), 1000);
});</script>
</body></html>)";

std::string text(const orvo::Bytes& bytes) {
    return {bytes.begin(), bytes.end()};
}

PageServer::Resource image(const char* type, const orvo::Bytes& bytes) {
    return {type, text(bytes), {}, {}};
}

struct Case {
    const char* what;
    std::map<std::string, PageServer::Resource> icons;
};

// Runs the binary on the case's page until it has reloaded `reloads` times,
// counting the icons' requests meanwhile into `iconRequests`; none when it
// did not start or the page did not load.
std::optional<ActionsProbe::Figures> run(const std::string& binary, const Case& c, int reloads, int& iconRequests) {
    const auto server = startPageServer(page, c.icons);
    if (!server)
        return std::nullopt;
    RunHome home = makeRunHome("icons");
    {
        orvo::Defaults defaults(home.root / ".config" / "orvo" / "defaults.sqlite3");
        // A returning user: the first-run window was seen.
        defaults.setBool("onboarded", true);
    }
    std::optional<ActionsProbe::Figures> figures;
    {
        SessionBus bus(home);
        if (bus.address().empty())
            return std::nullopt;
        home.environment.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus.address());
        const Command command(binary, {server->url()}, home.environment);
        ActionsProbe probe(bus.address(), applicationID, 100ms);
        const pid_t child = command.start();
        if (child < 0)
            return std::nullopt;
        probe.watchProcess(child);
        // Start-up is not what is measured: from the first load on.
        if (probe.waitAnswering(60s) && server->waitLoaded(60s)) {
            probe.restart();
            const int first = server->hits("/");
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(reloads * 10);
            while (server->hits("/") < first + reloads && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(50ms);
            if (server->hits("/") >= first + reloads) {
                figures = probe.figures();
                for (const auto& [path, icon] : c.icons)
                    iconRequests += server->hits(path);
            }
        }
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
    }
    removeRunHome(home);
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    int reloads = 20;
    std::string binary = ORVO_BINARY;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--reloads" && i + 1 < argc)
            reloads = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--orvo" && i + 1 < argc)
            binary = argv[++i];
    }
    // Every run's home is made inside this one, which goes at exit.
    orvo::test::makePrivateHome();

    const orvo::Bytes small = orvo::test::encodedImage("png", 16, 16, orvo::Color{40, 90, 200, 1.0});
    const orvo::Bytes bomb = orvo::test::pngBomb(65535, 65535);
    const std::vector<Case> cases = {
        {"small icons (for comparison)",
         {{"/icon.png", image("image/png", small)},
          {"/icon.ico", image("image/x-icon", orvo::test::icoHolding(small))},
          {"/icon.gif", image("image/gif", orvo::test::gifImage(16, 16))},
          {"/icon.webp", image("image/webp", orvo::test::webpImage())},
          {"/favicon.ico", image("image/x-icon", small)}}},
        {"five icon bombs",
         {{"/icon.png", image("image/png", bomb)},
          {"/icon.ico", image("image/x-icon", orvo::test::icoHolding(bomb))},
          {"/icon.gif", image("image/gif", orvo::test::gifImage(65535, 65535))},
          {"/icon.webp", image("image/webp", orvo::test::webpDeclaring(65535, 65535))},
          {"/favicon.ico", image("image/x-icon", bomb)}}},
    };

    std::printf("Longest pause of the UI thread (org.gtk.Actions.List every 100 ms, goal at most %.0f ms) "
                "while a page reloads %d times; load average %s\n",
                goal, reloads, loadAverage().c_str());
    for (const auto& c : cases) {
        int iconRequests = 0;
        if (const auto figures = run(binary, c, reloads, iconRequests)) {
            ActionsProbe::print(c.what, *figures, goal);
            std::printf("%-44s icons fetched %d times\n", "", iconRequests);
        }
        else
            std::printf("%-44s did not run\n", c.what);
    }
    return 0;
}
