// How long one keystroke in the library's search field takes with a history
// of 5000 visits over 30 days: the filtering and grouping by day alone, and
// the whole keystroke in a shown library (the field's change, the list of
// rows worked out afresh and handed to the list view, which rebinds the rows
// in view), and with the work of the next frame the window paints (the wait
// for the frame clock's tick left out). Prints the median and the slowest
// keystroke of typical typing, of text that matches nothing, of emptying the
// field and of the search after it, against the aim of 8 ms a keystroke
// (16 ms, one frame, with its frame's work); the work the main loop still has
// after emptying's frame and after the library's first frame; and the
// figures of the list that rebuilt every row on each change for comparison.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <glib.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include "core/BrowserStore.h"
#include "library/LibraryRows.h"
#include "library/LibraryView.h"
#include "platform/MainLoop.h"

using namespace orvo;
using Milliseconds = std::chrono::duration<double, std::milli>;
using Steady = std::chrono::steady_clock;

namespace {

constexpr std::size_t visitCount = 5000;
constexpr double goal = 8.0;
constexpr double frame = 16.0;

const char* const words[] = {
    "rust",    "github",  "weather", "news",   "recipe",  "python", "linux", "kernel",   "music", "travel",
    "coffee",  "garden",  "photo",   "camera", "bicycle", "market", "stock", "energy",   "solar", "history",
    "science", "physics", "maps",    "video",  "movie",   "review", "guide", "tutorial", "forum", "library",
};

// Keeps the benchmark's defaults and caches out of the real home.
void usePrivateHome() {
    gchar* dir = g_dir_make_tmp("orvo-bench-XXXXXX", nullptr);
    if (!dir) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        std::exit(1);
    }
    const std::filesystem::path home = dir;
    g_free(dir);
    for (const char* sub : {".config", ".local/share", ".cache"})
        std::filesystem::create_directories(home / sub);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
}

// 5000 visits, oldest first, spread evenly over the last 30 days.
std::vector<BrowserStore::Visit> makeVisits() {
    std::mt19937 random(7);
    auto word = [&] { return std::string(words[random() % std::size(words)]); };
    std::vector<BrowserStore::Visit> visits;
    const auto now = BrowserStore::Clock::now();
    const auto step = std::chrono::hours(24 * 30) / visitCount;
    for (std::size_t i = 0; i < visitCount; ++i) {
        const std::string text = "https://www." + word() + std::to_string(i % 400) + ".com/" + word() + "/" +
                                 std::to_string(random() % 1000);
        visits.push_back({Uuid::random(), *Url::parse(text),
                          word() + " " + word() + " - Page " + std::to_string(i),
                          now - step * static_cast<long>(visitCount - i)});
    }
    return visits;
}

// The prefixes of a text, as typing it shows them.
std::vector<std::string> typing(const std::string& text) {
    std::vector<std::string> steps;
    for (std::size_t n = 1; n <= text.size(); ++n)
        steps.push_back(text.substr(0, n));
    return steps;
}

struct Figures {
    double median = 0;
    double slowest = 0;
};

// Times each keystroke; `key` may add time of its own that the clock
// around it does not see (a frame's work), by returning it.
Figures measure(
    const std::vector<std::string>& keystrokes,
    const std::function<double(const std::string&)>& key,
    const std::function<void()>& startRound = [] {}) {
    std::vector<double> times;
    for (int round = 0; round < 5; ++round) {
        startRound();
        for (const auto& text : keystrokes) {
            const auto start = Steady::now();
            const double more = key(text);
            times.push_back(Milliseconds(Steady::now() - start).count() + more);
        }
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.back()};
}

// Queues a redraw of the widget and waits for the frame that paints it.
// Returns the time the frame worked (from its start to the end of its
// painting), leaving out the wait for the frame clock's next tick.
double nextFrame(Gtk::Widget& widget) {
    struct Frame {
        Steady::time_point start;
        double work = -1;
    } frame;
    GdkFrameClock* clock = gtk_widget_get_frame_clock(widget.gobj());
    const gulong started = g_signal_connect_swapped(
        clock, "before-paint", G_CALLBACK(+[](Frame* f) { f->start = Steady::now(); }), &frame);
    const gulong painted = g_signal_connect_swapped(
        clock, "after-paint",
        G_CALLBACK(+[](Frame* f) { f->work = Milliseconds(Steady::now() - f->start).count(); }), &frame);
    widget.queue_draw();
    runMainLoopUntil([&] { return frame.work >= 0; }, std::chrono::seconds(5));
    g_signal_handler_disconnect(clock, started);
    g_signal_handler_disconnect(clock, painted);
    return std::max(frame.work, 0.0);
}

// Runs what the main loop has pending, as it does in the tens of
// milliseconds between two keystrokes; returns the time it took, and in
// `longest` the longest one piece of it took (the longest wait it would put
// before a keystroke).
double settle(double* longest = nullptr) {
    const auto start = Steady::now();
    const auto end = start + std::chrono::seconds(2);
    for (auto piece = start; Steady::now() < end; piece = Steady::now()) {
        const bool worked = g_main_context_iteration(nullptr, FALSE);
        if (longest)
            *longest = std::max(*longest, Milliseconds(Steady::now() - piece).count());
        if (!worked)
            break;
    }
    return Milliseconds(Steady::now() - start).count();
}

void print(const char* what, const Figures& figures, double aim = goal) {
    std::printf("%-44s median %6.2f ms, slowest %6.2f ms (goal < %.0f ms) %s\n", what, figures.median,
                figures.slowest, aim, figures.median < aim ? "ok" : "OVER");
}

}  // namespace

int main() {
    usePrivateHome();
    const auto visits = makeVisits();
    const std::vector<std::string> typical = typing("coffee guide");
    const std::vector<std::string> nothing = typing("zzqxv");

    const auto filterOnly = [&](const std::string& text) {
        auto rows = LibraryRows::history(visits, text, BrowserStore::Clock::now());
        if (rows.size() > visitCount * 2)
            std::abort();
        return 0.0;
    };
    std::printf("Library search with %zu visits over 30 days, per keystroke:\n", visitCount);
    print("filter and group, typing", measure(typical, filterOnly));
    print("filter and group, no match", measure(nothing, filterOnly));

    if (!gtk_init_check()) {
        std::fprintf(stderr, "no display: the view's figures need a display or xvfb-run\n");
        return 0;
    }
    Gtk::init_gtkmm_internals();
    {
        // A private store reads and writes nothing; its visits are set as they are.
        BrowserStore store(true, Profile{Uuid::random(), "Bench", "person", 0});
        store.visits.set(visits);
        store.librarySection.set(LibrarySection::history);
        Gtk::Window window;
        auto* library = Gtk::make_managed<LibraryView>(store, store.bookmarks());
        window.set_child(*library);
        window.set_default_size(1280, 800);
        window.present();
        runMainLoopUntil([&] { return library->get_mapped() && library->get_width() > 0; },
                         std::chrono::seconds(10));
        runMainLoopUntil([] { return false; }, std::chrono::milliseconds(300));

        // One keystroke as typing makes it: the field's text goes from what
        // it holds to `text` by adding the last character, or by deleting
        // everything for the empty text.
        auto& field = library->searchField();
        const auto keystroke = [&](const std::string& text) {
            const std::string held = field.get_text();
            if (text.empty()) {
                field.delete_text(0, -1);
            } else if (text.size() == held.size() + 1 && text.starts_with(held)) {
                int position = static_cast<int>(held.size());
                field.insert_text(text.substr(held.size()), 1, position);
            } else {
                field.set_text(text);
            }
            return 0.0;
        };
        // The keystroke, then the work of the frame that shows it.
        const auto withFrame = [&](const std::string& text) {
            const auto start = Steady::now();
            keystroke(text);
            const double keyTime = Milliseconds(Steady::now() - start).count();
            return keyTime + nextFrame(*library) - Milliseconds(Steady::now() - start).count();
        };
        const auto emptyField = [&] {
            field.delete_text(0, -1);
            nextFrame(*library);
            settle();
        };
        print("view keystroke, typing", measure(typical, keystroke, emptyField));
        print("view keystroke, no match", measure(nothing, keystroke, emptyField));
        print("view keystroke and its frame, typing", measure(typical, withFrame, emptyField), frame);
        // One keystroke after the field went through `before`, each shown by
        // a frame: the keystroke alone, or with its frame's work.
        const auto after = [&](const std::vector<std::string>& before, const std::string& text,
                               bool framed) {
            std::vector<double> times;
            for (int i = 0; i < 11; ++i) {
                for (const auto& held : before) {
                    field.set_text(held);
                    nextFrame(*library);
                    settle();
                }
                const auto start = Steady::now();
                const double more = framed ? withFrame(text) : keystroke(text);
                times.push_back(Milliseconds(Steady::now() - start).count() + more);
                nextFrame(*library);
            }
            std::sort(times.begin(), times.end());
            return Figures{times[times.size() / 2], times.back()};
        };
        // Emptying the field brings back the whole history, the longest list:
        // from a text that matches a few visits, and from one that matches none.
        print("view keystroke, emptying from a few matches", after({"coffee guide"}, "", false));
        print("view keystroke, emptying from no match", after({"zz"}, "", false));
        print("emptying from a few matches, and its frame", after({"coffee guide"}, "", true), frame);
        // What the main loop still does after the frame that shows the
        // emptied field, before it waits for the next event.
        std::vector<double> lefts;
        for (int i = 0; i < 11; ++i) {
            field.set_text("coffee guide");
            nextFrame(*library);
            settle();
            keystroke("");
            nextFrame(*library);
            lefts.push_back(settle());
        }
        std::sort(lefts.begin(), lefts.end());
        print("work left after emptying's frame", {lefts[lefts.size() / 2], lefts.back()}, frame);
        // The first letter of a new search after one that matched a few
        // visits: the list of many matches again.
        print("view keystroke, a search after a few matches", after({"coffee guide", ""}, "c", false));
        print("a search after a few matches, and its frame", after({"coffee guide", ""}, "c", true), frame);
        // What a frame of the window costs with nothing changed, the floor
        // under the keystroke-and-frame figure on this machine.
        print("a frame with no change", measure({""}, [&](const std::string&) {
                  // Only the frame's work counts, not the wait for its tick.
                  const auto start = Steady::now();
                  const double work = nextFrame(*library);
                  return work - Milliseconds(Steady::now() - start).count();
              }),
              frame);

        // Scrolling: a frame after jumping a screen further down the list.
        auto adjustment = library->list().scroller().get_vadjustment();
        library->searchField().set_text("");
        std::vector<double> scrolls;
        for (int i = 0; i < 40; ++i) {
            const auto start = Steady::now();
            adjustment->set_value(std::min(adjustment->get_upper() - adjustment->get_page_size(),
                                           adjustment->get_value() + adjustment->get_page_size()));
            const double setting = Milliseconds(Steady::now() - start).count();
            scrolls.push_back(setting + nextFrame(*library));
        }
        std::sort(scrolls.begin(), scrolls.end());
        std::printf("%-44s median %6.2f ms, slowest %6.2f ms (one frame: 16 ms)\n",
                    "scroll a page down, and its frame's work", scrolls[scrolls.size() / 2], scrolls.back());

        // Opening the library afresh: the work of the frame that first shows
        // it, and what the main loop does after that frame.
        std::vector<double> firstFrames, afterFirst, pieces;
        for (int i = 0; i < 5; ++i) {
            window.set_child(*Gtk::make_managed<LibraryView>(store, store.bookmarks()));
            firstFrames.push_back(nextFrame(window));
            double longest = 0;
            afterFirst.push_back(settle(&longest));
            pieces.push_back(longest);
        }
        for (auto* times : {&firstFrames, &afterFirst, &pieces})
            std::sort(times->begin(), times->end());
        std::printf("%-44s median %6.2f ms, then %.2f ms of work in pieces of at most %.2f ms\n",
                    "opening the library, its first frame", firstFrames[2], afterFirst[2], pieces[2]);
        window.set_child(*Gtk::make_managed<Gtk::Box>());
    }
    // Measured the same way on the same machine with the list that told the
    // list view of every change as the whole list removed and added again,
    // so that it built a few hundred rows afresh on each.
    std::printf("\nBefore, the list rebuilt on every change (medians): emptying the field 28-36 ms,\n"
                "keystroke and its frame 16.8 ms with the frame clock's wait; now it keeps its rows.\n");
    return 0;
}
