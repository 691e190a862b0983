// Runs the application (AppDelegate, as the program runs it) in a private
// home on a private session bus, opens Tavvi's panel in its first window,
// puts a question into the field as a paste does and sends it; the scripted
// model server on the loopback streams an answer. Measured from the paste to
// a moment after the whole answer shows: how long the UI thread goes without
// answering, for a short question (for comparison) and for questions of one
// word of 4 KB, 16 KB and 64 KB, a pasted token or minified line.
//
// The pause is the longest time an org.gtk.Actions.List call on the
// application's object path, asked every 100 ms from a thread and a bus
// connection of the benchmark's own, took to come back (BenchProbe.h); in
// brackets, the UI thread's processor time during that call.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <gtkmm.h>
#include <gtkmm/init.h>
#include <unistd.h>

#include "BenchProbe.h"
#include "BenchRun.h"

#include "app/AppDelegate.h"
#include "assistant/AnswerText.h"
#include "assistant/Tavvi.h"
#include "assistant/TavviPanel.h"
#include "platform/Defaults.h"
#include "platform/LocalModel.h"
#include "platform/MainLoop.h"
#include "support/ModelServer.h"
#include "support/SessionBus.h"
#include "support/TestEnvironment.h"
#include "window/AssistantPlace.h"
#include "window/BrowserView.h"

using namespace orvo;
using namespace std::chrono_literals;

namespace {

constexpr double goal = 50.0;
// The application's own id: a private bus has no other copy on it.
constexpr const char* applicationID = AppDelegate::applicationID;
// How long the panel is watched after the answer is whole, as the user reads.
constexpr auto reading = 2s;

// An answer of a few paragraphs, streamed in small pieces a few milliseconds
// apart, as a model on this computer writes one.
std::vector<std::string> answerPieces() {
    const std::string answer = test::prose(6 * 1024);
    std::vector<std::string> pieces;
    for (std::size_t at = 0; at < answer.size(); at += 48)
        pieces.push_back(test::piece(answer.substr(at, 48)));
    pieces.push_back(test::doneEvent);
    return pieces;
}

struct Case {
    const char* what;
    std::string question;
};

}  // namespace

int main() {
    test::makePrivateHome();
    if (!test::usePrivateSessionBus())
        return 1;
    const char* const bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");

    const std::string models =
        nlohmann::json{{"object", "list"}, {"data", {{{"id", "bench-model"}, {"object", "model"}}}}}.dump();
    const auto server = bench::startPageServer(
        "", {{test::modelsPath, {"application/json", models, {}, {}}},
             {test::chatPath, {"text/event-stream", {}, answerPieces(), 5ms}}});
    if (!server)
        return 1;
    const std::string modelURL = "http://127.0.0.1:" + std::to_string(server->port());
    setenv(LocalModel::overrideVariable, modelURL.c_str(), 1);

    if (!gtk_init_check()) {
        std::fprintf(stderr, "no display: run under a display or xvfb-run\n");
        return 1;
    }
    Gtk::init_gtkmm_internals();
    // A returning user: the first-run window was seen.
    Defaults::standard().setBool("onboarded", true);

    auto app = AppDelegate::create(applicationID);
    if (!app->register_application() || !runMainLoopUntil([&] { return app->launched(); }, 60s) ||
        app->windows().windows().empty()) {
        std::fprintf(stderr, "the application did not start\n");
        return 1;
    }
    auto* view = dynamic_cast<BrowserView*>(app->windows().windows().front().window->get_child());
    if (!view)
        return 1;
    view->state().tavviOpen.update(true);
    runMainLoopUntil([&] { return view->assistantPanel() && view->assistantPlace().progress() >= 0.999; }, 10s);
    if (!view->assistantPanel() || !test::probed(LocalModel::shared(), 10s)) {
        std::fprintf(stderr, "the panel did not open or the model server was not found\n");
        return 1;
    }
    TavviPanel& panel = *view->assistantPanel();
    Tavvi& tavvi = app->windows().tavvi();

    bench::ActionsProbe probe(bus, applicationID, 100ms);
    probe.watchProcess(getpid());
    if (!runMainLoopUntil([&] { return probe.answering(); }, 10s)) {
        std::fprintf(stderr, "the application did not answer on the bus\n");
        return 1;
    }
    // The window's first frames are not what is measured.
    runMainLoopUntil([] { return false; }, 1s);

    const std::vector<Case> cases = {
        {"a short question (for comparison)", "What is this page about?"},
        {"one word of 4 KB", std::string(4 * 1024, 'q')},
        {"one word of 16 KB", std::string(16 * 1024, 'q')},
        {"one word of 64 KB", std::string(64 * 1024, 'q')},
    };
    std::printf("Longest pause of the UI thread (org.gtk.Actions.List every 100 ms, goal at most %.0f ms) "
                "from pasting a question into Tavvi's panel to %lld s after its answer; load average %s\n",
                goal, static_cast<long long>(reading.count()), bench::loadAverage().c_str());
    for (const auto& c : cases) {
        probe.restart();
        panel.field().set_text(c.question);
        panel.submit();
        // The panel reads the pages the question is about before it asks.
        const int asked = server->hits(test::chatPath) + 1;
        const bool answered = runMainLoopUntil(
            [&] {
                return server->hits(test::chatPath) >= asked &&
                       tavvi.phase().get().kind == Tavvi::Phase::Kind::done && panel.answerText().get_parent() &&
                       panel.answerText().isWhole();
            },
            60s);
        runMainLoopUntil([] { return false; }, reading);
        if (answered)
            bench::ActionsProbe::print(c.what, probe.figures(), goal);
        else
            std::printf("%-40s not answered (%d requests, phase %d, answer parent %d whole %d)\n", c.what,
                        server->hits(test::chatPath), static_cast<int>(tavvi.phase().get().kind),
                        panel.answerText().get_parent() != nullptr, panel.answerText().isWhole());
        std::fflush(stdout);
    }
    g_signal_emit_by_name(app->gobj(), "shutdown");
    return 0;
}
