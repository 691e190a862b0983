// Times a long answer in the assistant's panel of a real browser window: the
// scripted model server on the loopback answers, the panel shows the text
// and it is scrolled to its end. The figures are the longest time the main
// loop did not turn (so did not draw, nor take a key) from the question to
// the whole text on screen, and while scrolling through it, for each of the
// long texts a model server can send.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <glib.h>
#include <gtkmm.h>
#include <nlohmann/json.hpp>

#include "BenchSupport.h"

#include "assistant/TavviPanel.h"
#include "core/BrowserStore.h"
#include "platform/LocalModel.h"
#include "platform/MainLoop.h"
#include "support/ModelServer.h"
#include "window/AssistantPlace.h"
#include "window/BrowserView.h"

using namespace orvo;
using namespace std::chrono_literals;

namespace {

constexpr double goal = 50.0;

struct Case {
    const char* what;
    int status;
    std::string body;  // a whole body, or empty for a stream of `answer`
    std::string answer;
};

struct Pauses {
    bool shown = false;
    double showing = 0;    // from the question to the whole text on screen
    double scrolling = 0;  // scrolling down through it, a step a frame
    // The same as processor time of the main thread.
    double showingWork = 0;
    double scrollingWork = 0;
};

// Asks in a fresh window, waits for the whole text, scrolls to its end.
Pauses run(const Case& c) {
    test::ModelServer server;
    server.serveModels({"m"});
    if (c.body.empty())
        // Pieces of the size a server sends at once, none apart in time.
        server.server.serveStream(test::chatPath, test::replyInPieces(c.answer, 16 * 1024));
    else
        server.server.serve(test::chatPath, c.status, "application/json", c.body);
    LocalModel::Config config = server.config();
    // Room for a whole mebibyte of text in its stream's framing.
    config.maxReplyBytes = 4 * 1024 * 1024;
    LocalModel model(config);
    test::probed(model);
    Tavvi tavvi(model);

    const Profile profile{Uuid::random(), "Bench", "person", 0};
    auto store = std::make_unique<BrowserStore>(false, profile);
    auto window = std::make_unique<Gtk::Window>();
    window->set_default_size(1280, 800);
    auto* view = Gtk::make_managed<BrowserView>(
        *store, [] {}, [](const Profile&) {});
    window->set_child(*view);
    window->present();
    runMainLoopUntil([&] { return view->get_width() > 0; }, 10s);
    view->setAssistant(tavvi);
    view->state().tavviOpen.update(true);
    runMainLoopUntil([&] { return view->assistantPlace().progress() >= 0.999; }, 5s);
    // The window's first frames are not what is measured.
    runMainLoopUntil([] { return false; }, 500ms);
    TavviPanel& panel = *view->assistantPanel();

    Pauses pauses;
    {
        auto watch = std::make_unique<bench::PauseWatch>();
        panel.field().set_text("Tell me everything");
        panel.submit();
        AnswerText& shown = c.body.empty() ? panel.answerText() : panel.message();
        pauses.shown = runMainLoopUntil(
            [&] { return shown.get_parent() && !shown.text().empty() && shown.isWhole(); }, 120s);
        pauses.showing = watch->longest();
        pauses.showingWork = watch->longestWork();
        watch = std::make_unique<bench::PauseWatch>();
        if (pauses.shown) {
            // Down to the end in steps, one a frame, as a flick would.
            auto* scroll =
                dynamic_cast<Gtk::ScrolledWindow*>(panel.conversation().get_parent()->get_parent());
            auto adjustment = scroll->get_vadjustment();
            for (int step = 1; step <= 60; ++step) {
                int frames = 0;
                const guint tick = scroll->add_tick_callback([&](const Glib::RefPtr<Gdk::FrameClock>&) {
                    ++frames;
                    return true;
                });
                adjustment->set_value(adjustment->get_upper() * step / 60.0);
                runMainLoopUntil([&] { return frames >= 1; }, 5s);
                scroll->remove_tick_callback(tick);
            }
            pauses.scrolling = watch->longest();
            pauses.scrollingWork = watch->longestWork();
        }
    }
    view->state().tavviOpen.update(false);
    runMainLoopUntil([&] { return view->assistantPanel() == nullptr; }, 5s);
    window->destroy();
    window.reset();
    store.reset();
    return pauses;
}

}  // namespace

int main() {
    if (!bench::startInPrivateHome())
        return 1;
    std::string word(16 * 1024, 'w');
    const std::vector<Case> cases = {
        {"a short answer (for comparison)", 200, "", "A short answer of one sentence."},
        {"an error of 10 KiB without a space (HTTP 500)", 500,
         nlohmann::json{{"error", {{"message", std::string(10 * 1024, 'e')}}}}.dump(), ""},
        {"an answer of one 16 KiB word", 200, "", word},
        {"an answer of 1 MiB of prose", 200, "", test::prose(1024 * 1024)},
    };
    double load[3] = {};
    getloadavg(load, 3);
    std::printf(
        "Longest pause of the main loop with a long text in the assistant's panel (goal under %.0f ms), "
        "by the clock and [as the main thread's processor time]; load average %.1f\n",
        goal, load[0]);
    for (const auto& c : cases) {
        const Pauses pauses = run(c);
        if (!pauses.shown) {
            std::printf("%-48s  did not show\n", c.what);
            continue;
        }
        std::printf("%-48s showing %7.1f ms [%5.1f] %-6s scrolling %7.1f ms [%5.1f] %s\n", c.what,
                    pauses.showing, pauses.showingWork, pauses.showing < goal ? "met," : "MISSED,",
                    pauses.scrolling, pauses.scrollingWork, pauses.scrolling < goal ? "met" : "MISSED");
    }
    return 0;
}
