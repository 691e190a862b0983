// How long the reader holds the window's main loop on the longest articles
// it keeps: 600 paragraphs of 4,000 characters, 600 short paragraphs, and
// 600 blocks of headings, paragraphs, list items and quotations. For each it
// prints the longest pause of the main loop (by the clock, and in brackets by
// the main thread's processor time) while the reader opens and lays out what
// it lays out, while it is scrolled to the end, and while the text size
// changes there, with how long the first frame of text took to show. The
// goal is under 250 ms for every pause.
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glib.h>
#include <gtkmm.h>

#include "BenchSupport.h"

#include "core/ReaderArticle.h"
#include "notch/ReaderView.h"
#include "platform/Defaults.h"
#include "platform/MainLoop.h"

using namespace orvo;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double goal = 250;

// Text of about `length` characters in words of 2 to 11 letters, varied so
// that no two lines break alike.
std::string words(std::size_t length, unsigned seed) {
    std::string text;
    unsigned state = seed * 2654435761u + 1;
    while (text.size() < length) {
        state = state * 1103515245u + 12345u;
        const std::size_t word = 2 + (state >> 16) % 10;
        for (std::size_t i = 0; i < word; ++i)
            text += static_cast<char>('a' + (state >> (i % 16)) % 26);
        text += ' ';
    }
    text.resize(length);
    return text;
}

ReaderArticle article(const std::function<ReaderArticle::Block(int)>& block) {
    ReaderArticle made;
    made.url = *Url::parse("https://docs.example/long");
    made.title = "A long article that the reader keeps whole";
    made.site = "docs.example";
    made.minutes = 40;
    for (int i = 0; i < 600; ++i)
        made.blocks.push_back(block(i));
    return made;
}

// The scroller that moves the reading column.
Gtk::ScrolledWindow* scrollerUnder(Gtk::Widget& widget) {
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling()) {
        if (auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(child))
            return scroller;
        if (auto* found = scrollerUnder(*child))
            return found;
    }
    return nullptr;
}

// Runs the main loop until the column's scrollable height has stayed the
// same for half a second, after at least one frame: the reader has laid out
// all it will lay out by itself.
void settle(Gtk::ScrolledWindow& scroller, const std::function<void()>& each = {}) {
    auto adjustment = scroller.get_vadjustment();
    double upper = -1;
    auto stable = Clock::now();
    const auto deadline = Clock::now() + std::chrono::seconds(120);
    // The pause watch's timer wakes the loop every millisecond.
    while (Clock::now() < deadline) {
        g_main_context_iteration(nullptr, TRUE);
        if (each)
            each();
        if (adjustment->get_upper() != upper) {
            upper = adjustment->get_upper();
            stable = Clock::now();
        } else if (Clock::now() - stable > std::chrono::milliseconds(500)) {
            return;
        }
    }
}

void print(const char* what, const bench::PauseWatch& watch) {
    std::printf("  %-28s longest pause %8.1f ms [%8.1f]  %s\n", what, watch.longest(), watch.longestWork(),
                watch.longest() < goal ? "met" : "MISSED");
}

void run(const char* name, ReaderArticle shown) {
    Defaults::standard().setDouble(ReaderView::sizeKey, 18);
    Gtk::Window window;
    window.set_default_size(1280, 820);
    window.present();
    runMainLoopUntil([&] { return window.get_width() > 0; }, std::chrono::seconds(10));
    runMainLoopUntil([] { return false; }, std::chrono::milliseconds(300));

    std::printf("%s\n", name);
    std::unique_ptr<ReaderView> view;
    Gtk::ScrolledWindow* scroller = nullptr;
    {
        bench::PauseWatch watch;
        const auto start = Clock::now();
        double firstFrame = -1;
        double built = 0;
        // The first frame the window paints with the reader in it.
        GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj()));
        struct Painted {
            Clock::time_point start;
            std::unique_ptr<ReaderView>* view;
            double* first;
        } painted{start, &view, &firstFrame};
        const gulong after =
            g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](Painted* p) {
                                         if (*p->first < 0 && *p->view && (*p->view)->get_mapped())
                                             *p->first = bench::Milliseconds(Clock::now() - p->start).count();
                                     }),
                                     &painted);
        // The reader is put in place from a turn of the main loop, as the
        // window does when the reader's article arrives.
        Timer open = Timer::after(std::chrono::milliseconds(0), [&] {
            built = bench::time([&] {
                view = std::make_unique<ReaderView>(std::move(shown), [] {});
                window.set_child(*view);
            });
        });
        runMainLoopUntil([&] { return firstFrame >= 0; }, std::chrono::seconds(120));
        g_signal_handler_disconnect(clock, after);
        scroller = scrollerUnder(*view);
        settle(*scroller);
        std::printf("  %-28s %8.1f ms\n", "building the view", built);
        std::printf("  %-28s %8.1f ms\n", "first frame of text after", firstFrame);
        print("open", watch);
    }
    {
        bench::PauseWatch watch;
        auto adjustment = scroller->get_vadjustment();
        // Wherever the end turns out to be once the lines there are laid
        // out, the column is brought back to it.
        const auto toEnd = [&] {
            const double end = adjustment->get_upper() - adjustment->get_page_size();
            if (adjustment->get_value() < end - 0.5)
                adjustment->set_value(end);
        };
        toEnd();
        settle(*scroller, toEnd);
        print("scroll to the end", watch);
    }
    for (double size : {19.0, 26.0, 18.0}) {
        bench::PauseWatch watch;
        Defaults::standard().setDouble(ReaderView::sizeKey, size);
        settle(*scroller);
        const std::string what = "text size to " + std::to_string(static_cast<int>(size));
        print(what.c_str(), watch);
    }
    window.unset_child();
    view.reset();
    window.destroy();
    runMainLoopUntil([] { return false; }, std::chrono::milliseconds(300));
}

}  // namespace

int main(int argc, char** argv) {
    if (!bench::startInPrivateHome())
        return 1;
    // Any argument names the cases to run, by the start of their name.
    const auto wanted = [&](const char* name) {
        if (argc < 2)
            return true;
        for (int i = 1; i < argc; ++i)
            if (std::string(name).rfind(argv[i], 0) == 0)
                return true;
        return false;
    };
    if (wanted("long"))
        run("long: 600 paragraphs of 4,000 characters", article([](int i) {
                return ReaderArticle::Block{Uuid::random(), "p", words(4000, static_cast<unsigned>(i))};
            }));
    if (wanted("short"))
        run("short: 600 paragraphs of 200 characters", article([](int i) {
                return ReaderArticle::Block{Uuid::random(), "p", words(200, static_cast<unsigned>(i))};
            }));
    if (wanted("mixed"))
        run("mixed: 600 headings, paragraphs, items, quotations", article([](int i) {
                static const char* kinds[] = {"h2", "p", "p", "li", "li", "li", "blockquote", "h3", "p", "p"};
                const std::string kind = kinds[i % 10];
                const std::size_t length = kind[0] == 'h' ? 40 : kind == "li" ? 120 : kind == "p" ? 600 : 300;
                return ReaderArticle::Block{Uuid::random(), kind, words(length, static_cast<unsigned>(i))};
            }));
    return 0;
}
