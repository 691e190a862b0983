// What a browser window costs while nobody touches it. Starts the orvo
// binary (and WebKitGTK's MiniBrowser, when installed, on the same page in
// the same run) and, once its page has loaded and the window has settled,
// measures over a resting period:
// - the UI process's processor time (user and system, all its threads),
// - the frames it draws and the area each repaints, from the X server's
//   damage reports on the process's windows,
// - the processor time per frame drawn.
// Orvo is measured with a page, with the assistant panel open (Ctrl+J) and
// with the command bar open (Ctrl+L), under the cairo renderer and under
// GTK's default choice (which Orvo makes for itself unless GSK_RENDERER is
// set), and once more with the GL renderer forced. Then its window is
// minimised for a while, once as most window managers do it (unmapped) and
// once as one that keeps minimised windows mapped and only marks them hidden
// (_NET_WM_STATE_HIDDEN): a window nobody sees draws nothing.
//
// Orvo is measured once more with its faces still (ORVO_STILL_FACES=1): what
// its window costs at rest without face frames, WebKit's own threads among
// it; the difference is the faces' own share.
//
// Beside them, the floor of any GTK window on this machine: a bare window of
// the same size whose only drawing is two face-sized areas redrawn on the
// faces' clock, with nothing in them (this program run with --floor-window).
//
// Options: --runs N (3), --seconds S per resting figure (10), --orvo BINARY,
// --no-gl (skip the forced GL renderer, the slowest part on a machine with
// software GL), --only NAME:RENDERER,... (those subjects alone, e.g.
// orvo:cairo or "GTK floor:cairo"), --page-only (the resting page alone), --verbose (list the rectangles each
// state repaints), --perf FOLDER (record each subject's resting page with `perf record -g` into FOLDER, for
// `perf report`; perf's own work then weighs on the figures).

#include <algorithm>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <libsoup/soup.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtk/gtk.h>

#include "BenchDisplay.h"
#include "BenchRun.h"
#include "platform/Defaults.h"
#include "support/TestEnvironment.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const char* const page = R"(<!doctype html>
<html><head><title>Resting page</title><style>body{font:16px sans-serif;margin:40px}</style></head>
<body><h1>A page at rest</h1>
<p>Some text, a list and a script that reports the load event, then nothing moves.</p>
<ul><li>one</li><li>two</li><li>three</li></ul>
<script>window.addEventListener('load', () => fetch('/loaded?' + Date.now()));</script>
</body></html>)";

using namespace orvo::bench;

// A run's home, its programs drawing with `renderer` when one is named and
// with GTK's own choice otherwise.
RunHome makeRunHome(const std::optional<std::string>& renderer) {
    RunHome home = orvo::bench::makeRunHome("idle", {"GSK_RENDERER"});
    if (renderer)
        home.environment.push_back("GSK_RENDERER=" + *renderer);
    return home;
}

// The processor time a process has used so far (all its threads, user and
// system, those already ended included), in milliseconds; none once it has
// gone. Read from the process's CPU-time clock, which counts in nanoseconds:
// /proc's figures count in ticks of 10 ms, too coarse for a few seconds of
// frames costing a fraction of a millisecond each.
std::optional<double> cpuMillis(pid_t pid) {
    clockid_t clock;
    timespec now{};
    if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &now) != 0)
        return std::nullopt;
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct Rect {
    int x, y, w, h;
};

// The area covered by rectangles, overlaps counted once.
long long unionArea(const std::vector<Rect>& rects) {
    std::vector<int> xs;
    for (const auto& r : rects) {
        xs.push_back(r.x);
        xs.push_back(r.x + r.w);
    }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    long long area = 0;
    for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
        std::vector<std::pair<int, int>> spans;
        for (const auto& r : rects)
            if (r.x <= xs[i] && r.x + r.w >= xs[i + 1])
                spans.push_back({r.y, r.y + r.h});
        std::sort(spans.begin(), spans.end());
        long long covered = 0;
        int top = 0, bottom = 0;
        bool open = false;
        for (const auto& [a, b] : spans) {
            if (!open || a > bottom) {
                if (open)
                    covered += bottom - top;
                top = a;
                bottom = b;
                open = true;
            } else {
                bottom = std::max(bottom, b);
            }
        }
        if (open)
            covered += bottom - top;
        area += covered * (xs[i + 1] - xs[i]);
    }
    return area;
}

// What the display shows of the browser's windows: which top-level windows
// it made, which are mapped, and the damage each reports, rectangle by
// rectangle, stamped with the server's time.
class Screen : DamageWatch {
  public:
    Screen() : DamageWatch(nullptr) {
        int opcode = 0, eventBase = 0, errorBase = 0;
        if (display_ && (!XQueryExtension(display_, "XTEST", &opcode, &eventBase, &errorBase) ||
                         !FakeInput::get().usable()))
            closeDisplay();
    }

    bool ok() const { return display_ != nullptr; }

    // Handles what has arrived, waiting up to `wait` for the first event.
    void pump(std::chrono::milliseconds wait = 0ms) {
        if (!XPending(display_) && wait.count() > 0) {
            pollfd fd{ConnectionNumber(display_), POLLIN, 0};
            poll(&fd, 1, static_cast<int>(wait.count()));
        }
        while (XPending(display_)) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == CreateNotify) {
                const Window w = event.xcreatewindow.window;
                windows_[w] = Info{false, event.xcreatewindow.width, event.xcreatewindow.height};
                XDamageCreate(display_, w, XDamageReportRawRectangles);
                XFlush(display_);
            } else if (event.type == MapNotify) {
                if (auto it = windows_.find(event.xmap.window); it != windows_.end())
                    it->second.mapped = true;
            } else if (event.type == UnmapNotify) {
                if (auto it = windows_.find(event.xunmap.window); it != windows_.end())
                    it->second.mapped = false;
            } else if (event.type == ConfigureNotify) {
                if (auto it = windows_.find(event.xconfigure.window); it != windows_.end()) {
                    it->second.width = event.xconfigure.width;
                    it->second.height = event.xconfigure.height;
                }
            } else if (event.type == DestroyNotify) {
                windows_.erase(event.xdestroywindow.window);
            } else if (event.type == damageEvent_ + XDamageNotify) {
                const auto& d = reinterpret_cast<const XDamageNotifyEvent&>(event);
                if (recording_)
                    damage_.push_back({d.drawable, d.timestamp, {d.area.x, d.area.y, d.area.width, d.area.height}});
            }
        }
    }

    // Pumps for a while.
    void pumpFor(std::chrono::milliseconds span) {
        const auto end = Clock::now() + span;
        while (Clock::now() < end)
            pump(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()) + 1ms);
    }

    // The largest mapped top-level window made since the watch began.
    std::optional<Window> mainWindow() const {
        std::optional<Window> best;
        long long bestArea = 0;
        for (const auto& [w, info] : windows_) {
            const long long area = static_cast<long long>(info.width) * info.height;
            if (info.mapped && area > bestArea) {
                best = w;
                bestArea = area;
            }
        }
        return best;
    }

    std::optional<Window> waitMainWindow(std::chrono::seconds limit) {
        const auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            pump(50ms);
            if (auto w = mainWindow(); w && windows_[*w].width > 400)
                return w;
        }
        return std::nullopt;
    }

    void startRecording() {
        pump();
        damage_.clear();
        recording_ = true;
    }

    struct Damage {
        Window window;
        Time time;
        Rect rect;
    };
    std::vector<Damage> stopRecording() {
        pump();
        recording_ = false;
        return std::move(damage_);
    }

    // Gives the window the keyboard and types a key, Control held when asked.
    void key(Window window, KeySym keysym, bool control) {
        XSetInputFocus(display_, window, RevertToParent, CurrentTime);
        const KeyCode ctrl = XKeysymToKeycode(display_, XK_Control_L);
        const KeyCode code = XKeysymToKeycode(display_, keysym);
        if (control)
            FakeInput::get().key(display_, ctrl, True, CurrentTime);
        FakeInput::get().key(display_, code, True, CurrentTime);
        FakeInput::get().key(display_, code, False, CurrentTime);
        if (control)
            FakeInput::get().key(display_, ctrl, False, CurrentTime);
        XFlush(display_);
    }

    // Puts the pointer in the screen's far corner, away from anything that
    // answers hovering.
    void parkPointer() {
        const int w = DisplayWidth(display_, DefaultScreen(display_));
        const int h = DisplayHeight(display_, DefaultScreen(display_));
        FakeInput::get().motion(display_, DefaultScreen(display_), w - 1, h - 1, CurrentTime);
        XFlush(display_);
    }

    // Minimised the way most window managers do it: the window is unmapped
    // (ICCCM's iconic state); mapped again to restore it.
    void setUnmapped(Window window, bool unmapped) {
        if (unmapped)
            XUnmapWindow(display_, window);
        else
            XMapWindow(display_, window);
        XFlush(display_);
    }

    // Minimised the way a window manager that keeps minimised windows
    // mapped does it: only the window's state says it is hidden.
    void setHidden(Window window, bool hidden) {
        const Atom state = XInternAtom(display_, "_NET_WM_STATE", False);
        const Atom hiddenAtom = XInternAtom(display_, "_NET_WM_STATE_HIDDEN", False);
        if (hidden)
            XChangeProperty(display_, window, state, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&hiddenAtom), 1);
        else
            XChangeProperty(display_, window, state, XA_ATOM, 32, PropModeReplace, nullptr, 0);
        XFlush(display_);
    }

  private:
    struct Info {
        bool mapped = false;
        int width = 0;
        int height = 0;
    };
    std::map<Window, Info> windows_;
    bool recording_ = false;
    std::vector<Damage> damage_;
};

// One resting figure.
struct Figure {
    double cpuMillis = 0;
    double seconds = 0;
    int frames = 0;
    double pixelsPerFrame = 0;
    Rect largest{0, 0, 0, 0};
    // Each damaged rectangle and how often it was damaged, for --verbose.
    std::map<std::tuple<int, int, int, int>, int> rects;
};

// Frames are told apart by the server's time: the rectangles of one frame
// arrive together, frames at least a few milliseconds apart.
Figure summarise(const std::vector<Screen::Damage>& damage, double cpu, double seconds) {
    Figure f{cpu, seconds, 0, 0, {0, 0, 0, 0}, {}};
    long long pixels = 0;
    std::map<Window, std::vector<Rect>> frame;
    std::optional<Time> last;
    const auto close = [&] {
        if (frame.empty())
            return;
        ++f.frames;
        for (const auto& [w, rects] : frame)
            pixels += unionArea(rects);
        frame.clear();
    };
    for (const auto& d : damage) {
        if (last && d.time > *last + 3)
            close();
        last = d.time;
        frame[d.window].push_back(d.rect);
        ++f.rects[{d.rect.x, d.rect.y, d.rect.w, d.rect.h}];
        if (static_cast<long long>(d.rect.w) * d.rect.h >
            static_cast<long long>(f.largest.w) * f.largest.h)
            f.largest = d.rect;
    }
    close();
    f.pixelsPerFrame = f.frames ? static_cast<double>(pixels) / f.frames : 0;
    return f;
}

enum class State { page, panel, commandBar, unmapped, hidden };

const char* name(State s) {
    switch (s) {
        case State::page:
            return "a page";
        case State::panel:
            return "panel open";
        case State::commandBar:
            return "command bar open";
        case State::unmapped:
            return "minimised (unmapped)";
        case State::hidden:
            return "minimised (mapped, hidden)";
    }
    return "";
}

struct Subject {
    std::string name;
    std::string binary;
    std::optional<std::string> renderer;  // GSK_RENDERER, or GTK's (and Orvo's) own choice
    std::vector<State> states;
    std::vector<std::string> args;
    std::map<State, std::vector<Figure>> figures;
    // Added to the program's environment.
    std::vector<std::string> environment = {};
};

struct Options {
    int runs = 3;
    std::chrono::milliseconds seconds = 10s;
    // Where perf's call graphs of each figure go, when asked for.
    std::optional<std::filesystem::path> perfFolder;
};

// perf recording a process's call graphs into a file until it is stopped.
class PerfRecord {
  public:
    PerfRecord(pid_t pid, const std::filesystem::path& file) {
        const std::string p = std::to_string(pid);
        const std::string out = file.string();
        pid_ = fork();
        if (pid_ == 0) {
            const int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, STDOUT_FILENO);
            dup2(devnull, STDERR_FILENO);
            execlp("perf", "perf", "record", "-q", "--call-graph", "dwarf,16384", "-F", "1000", "-p",
                   p.c_str(), "-o", out.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~PerfRecord() {
        if (pid_ > 0) {
            kill(pid_, SIGINT);
            waitpid(pid_, nullptr, 0);
        }
    }
    PerfRecord(const PerfRecord&) = delete;
    PerfRecord& operator=(const PerfRecord&) = delete;

  private:
    pid_t pid_ = -1;
};

Figure measure(Screen& screen,
               pid_t pid,
               std::chrono::milliseconds span,
               const std::optional<std::filesystem::path>& perfFile = std::nullopt) {
    std::optional<PerfRecord> perf;
    if (perfFile)
        perf.emplace(pid, *perfFile);
    screen.startRecording();
    const double before = cpuMillis(pid).value_or(0);
    const auto start = Clock::now();
    screen.pumpFor(span);
    const double after = cpuMillis(pid).value_or(before);
    perf.reset();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return summarise(screen.stopRecording(), after - before, seconds);
}

void runOnce(PageServer& server, const std::string& url, Subject& subject, const Options& options) {
    RunHome home = makeRunHome(subject.renderer);
    home.environment.insert(home.environment.end(), subject.environment.begin(), subject.environment.end());
    {
        orvo::Defaults defaults(home.root / ".config" / "orvo" / "defaults.sqlite3");
        // A returning user: the first-run window was seen.
        defaults.setBool("onboarded", true);
    }
    {
        SessionBus bus(home);
        if (bus.address().empty())
            return;
        home.environment.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus.address());
        std::vector<std::string> args = subject.args;
        args.push_back(url);
        const Command command(subject.binary, std::move(args), home.environment);
        server.reset();
        Screen screen;
        if (!screen.ok()) {
            fprintf(stderr, "the display has no XDamage or XTest extension\n");
            return;
        }
        const pid_t child = command.start();
        if (child < 0)
            return;
        const auto window = screen.waitMainWindow(60s);
        if (window && server.waitLoaded(60s)) {
            screen.parkPointer();
            // Start-up work that trails the load (icons, the web process's
            // first paints, the caret's blinking, which stops after ten
            // seconds) is no part of a resting window.
            screen.pumpFor(12s);
            for (const State state : subject.states) {
                switch (state) {
                    case State::page:
                        subject.figures[state].push_back(measure(
                            screen, child, options.seconds,
                            options.perfFolder
                                ? std::optional(
                                      *options.perfFolder /
                                      (subject.name + "-" + subject.renderer.value_or("default") + ".data"))
                                : std::nullopt));
                        break;
                    case State::panel:
                        screen.key(*window, XK_j, true);
                        // The panel's prompt takes the keyboard: its caret
                        // blinks for ten seconds.
                        screen.pumpFor(12s);
                        subject.figures[state].push_back(measure(screen, child, options.seconds));
                        screen.key(*window, XK_j, true);
                        screen.pumpFor(2s);
                        break;
                    case State::commandBar:
                        screen.key(*window, XK_l, true);
                        // The bar's caret blinks for ten seconds after it opens.
                        screen.pumpFor(12s);
                        subject.figures[state].push_back(measure(screen, child, options.seconds));
                        screen.key(*window, XK_Escape, false);
                        screen.pumpFor(2s);
                        break;
                    case State::unmapped:
                        screen.setUnmapped(*window, true);
                        screen.pumpFor(1s);
                        subject.figures[state].push_back(measure(screen, child, options.seconds));
                        screen.setUnmapped(*window, false);
                        screen.pumpFor(2s);
                        break;
                    case State::hidden:
                        screen.setHidden(*window, true);
                        screen.pumpFor(1s);
                        subject.figures[state].push_back(measure(screen, child, options.seconds));
                        screen.setHidden(*window, false);
                        screen.pumpFor(2s);
                        break;
                }
            }
        } else {
            fprintf(stderr, "%s: no window or no page loaded within a minute\n", subject.name.c_str());
        }
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
    }
    // The web processes leave with their UI process.
    std::this_thread::sleep_for(500ms);
    std::error_code ec;
    std::filesystem::remove_all(home.root, ec);
}

template <typename F>
double medianOf(const std::vector<Figure>& figures, F value) {
    std::vector<double> values;
    for (const auto& f : figures)
        values.push_back(value(f));
    return runMedian(std::move(values));
}

// The box around the faces on screen in each state, in the window of
// 1280 x 820 the browser opens with: the top bar's assistant button (1.6/0.4)
// and the resting notch's face (2.0/0.5) stand in one row, about 190 pixels
// apart; the panel's header face (3.0/0.8) sits below them; the command bar
// hides the notch's face and shows the face of its "ask" choice, about 200
// pixels left of and 60 below the top bar's. GTK's
// X11 cairo backend copies the box around a frame's changed region to the
// window, so the box is what a frame that repaints only the faces repaints.
struct Box {
    int width;
    int height;
};
Box facesBox(State state) {
    switch (state) {
        case State::panel:
            return {200, 110};
        case State::commandBar:
            return {400, 90};
        default:
            return {200, 36};
    }
}

const char* met(bool ok) {
    return ok ? "met" : "NOT met";
}

// The floor window: GTK's own cost of a frame of two small areas, at the
// faces' rate, in a window of the browser's size; it loads the bench's page
// too, through the same /loaded request, so it is timed like a browser.
int floorWindow(const char* url) {
    gtk_init();
    GtkWidget* window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 200);
    gtk_widget_set_valign(box, GTK_ALIGN_START);
    gtk_widget_set_halign(box, GTK_ALIGN_CENTER);
    static GtkWidget* areas[2];
    const int sizes[2][2] = {{26, 22}, {32, 27}};
    for (int i = 0; i < 2; ++i) {
        areas[i] = gtk_drawing_area_new();
        gtk_widget_set_size_request(areas[i], sizes[i][0], sizes[i][1]);
        gtk_drawing_area_set_draw_func(
            GTK_DRAWING_AREA(areas[i]),
            [](GtkDrawingArea*, cairo_t* cr, int, int, gpointer) {
                static int frame = 0;
                cairo_set_source_rgba(cr, 1, 1, 1, (++frame % 10) / 10.0);
                cairo_paint(cr);
            },
            nullptr, nullptr);
        gtk_box_append(GTK_BOX(box), areas[i]);
    }
    gtk_window_set_child(GTK_WINDOW(window), box);
    gtk_window_present(GTK_WINDOW(window));
    g_timeout_add(34, [](gpointer) -> gboolean {
        for (GtkWidget* area : areas)
            gtk_widget_queue_draw(area);
        return G_SOURCE_CONTINUE;
    }, nullptr);
    // Told the page loaded the way a browser's page tells it.
    SoupSession* session = soup_session_new();
    const std::string loaded = std::string(url) + "loaded";
    SoupMessage* message = soup_message_new("GET", loaded.c_str());
    soup_session_send_async(session, message, G_PRIORITY_DEFAULT, nullptr, nullptr, nullptr);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(loop);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--floor-window")
        return floorWindow(argv[2]);
    Options options;
    std::string orvo = ORVO_BINARY;
    bool withGl = true;
    bool verbose = false;
    std::optional<std::string> only;
    bool pageOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc)
            options.runs = std::max(1, atoi(argv[++i]));
        else if (arg == "--seconds" && i + 1 < argc)
            options.seconds = std::chrono::milliseconds(std::max(1, atoi(argv[++i])) * 1000);
        else if (arg == "--orvo" && i + 1 < argc)
            orvo = argv[++i];
        else if (arg == "--no-gl")
            withGl = false;
        else if (arg == "--verbose")
            verbose = true;
        else if (arg == "--only" && i + 1 < argc)
            only = argv[++i];
        else if (arg == "--page-only")
            pageOnly = true;
        else if (arg == "--perf" && i + 1 < argc)
            options.perfFolder = argv[++i];
    }
    if (!getenv("DISPLAY")) {
        fprintf(stderr, "no X display: run under X11 or xvfb-run\n");
        return 1;
    }
    orvo::test::makePrivateHome();
    const auto server = startPageServer(page);
    if (!server)
        return 1;
    const std::string url = server->url();
    const auto miniBrowser = findMiniBrowser();

    const std::vector<State> all{State::page, State::panel, State::commandBar, State::unmapped, State::hidden};
    std::vector<Subject> subjects;
    subjects.push_back({"orvo", orvo, std::string("cairo"), all, {}, {}});
    subjects.push_back({"orvo", orvo, std::nullopt, all, {}, {}});
    if (withGl)
        subjects.push_back({"orvo", orvo, std::string("gl"), {State::page}, {}, {}});
    // The same window with its faces still: what the browser costs at rest
    // without face frames (WebKit's own threads among it), so that the
    // faces' share of the figures above can be told apart.
    subjects.push_back({"orvo still", orvo, std::string("cairo"), {State::page}, {}, {}, {"ORVO_STILL_FACES=1"}});
    subjects.push_back({"GTK floor", "/proc/self/exe", std::string("cairo"), {State::page}, {"--floor-window"}, {}});
    if (!miniBrowser.empty()) {
        subjects.push_back({"MiniBrowser", miniBrowser.string(), std::string("cairo"), {State::page}, {}, {}});
        subjects.push_back({"MiniBrowser", miniBrowser.string(), std::nullopt, {State::page}, {}, {}});
    } else {
        printf("MiniBrowser not found (package libwebkitgtk-6.0-4): Orvo's figures alone\n");
    }

    // Only the subjects asked for, named as NAME:RENDERER (default for
    // GTK's own choice), and only their resting page when asked.
    if (only)
        std::erase_if(subjects, [&](const Subject& s) {
            const std::string id = s.name + ":" + s.renderer.value_or("default");
            std::stringstream list(*only);
            for (std::string item; std::getline(list, item, ',');)
                if (item == id)
                    return false;
            return true;
        });
    if (pageOnly)
        for (auto& s : subjects)
            s.states = {State::page};

    const std::string loadBefore = loadAverage();
    // Alternating, so that a slow phase of the machine hits every subject.
    for (int r = 0; r < options.runs; ++r)
        for (auto& s : subjects)
            runOnce(*server, url, s, options);

    const double seconds = std::chrono::duration<double>(options.seconds).count();
    printf("a resting window: %.0f s per figure, medians of %d runs; load average before %s, after %s\n", seconds,
           options.runs, loadBefore.c_str(), loadAverage().c_str());
    printf("%-12s %-9s %-27s %9s %7s %9s %11s %10s %12s\n", "browser", "renderer", "state", "CPU (ms)", "% core",
           "frames/s", "ms / frame", "px / frame", "largest rect");
    const auto rendererName = [](const Subject& s) { return s.renderer ? *s.renderer : std::string("default"); };
    for (const auto& s : subjects) {
        for (const State state : s.states) {
            const auto& figures = s.figures.at(state);
            if (figures.empty()) {
                printf("%-12s %-9s %-27s %9s\n", s.name.c_str(), rendererName(s).c_str(), name(state), "failed");
                continue;
            }
            const double cpu = medianOf(figures, [](const Figure& f) { return f.cpuMillis; });
            const double secs = medianOf(figures, [](const Figure& f) { return f.seconds; });
            const double fps = medianOf(figures, [](const Figure& f) { return f.frames / f.seconds; });
            const double perFrame =
                medianOf(figures, [](const Figure& f) { return f.frames ? f.cpuMillis / f.frames : 0.0; });
            const double pixels = medianOf(figures, [](const Figure& f) { return f.pixelsPerFrame; });
            Rect largest{0, 0, 0, 0};
            for (const auto& f : figures)
                if (static_cast<long long>(f.largest.w) * f.largest.h > static_cast<long long>(largest.w) * largest.h)
                    largest = f.largest;
            char rect[32];
            snprintf(rect, sizeof rect, "%dx%d", largest.w, largest.h);
            printf("%-12s %-9s %-27s %9.0f %7.2f %9.1f %11.3f %10.0f %12s\n", s.name.c_str(), rendererName(s).c_str(),
                   name(state), cpu, cpu / (secs * 10.0), fps, perFrame, pixels, rect);
            if (verbose)
                for (const auto& f : figures)
                    for (const auto& [r, count] : f.rects)
                        if (count > 1)
                            printf("    %dx%d at %d,%d: %d times\n", std::get<2>(r), std::get<3>(r), std::get<0>(r),
                                   std::get<1>(r), count);
        }
    }

    // The bare GTK window's figures: what any GTK 4 window pays on this
    // machine for frames of two face-sized areas at the faces' rate.
    std::optional<double> floorFrame;
    std::optional<double> floorPercent;
    for (const auto& s : subjects) {
        if (s.name != "GTK floor")
            continue;
        const auto it = s.figures.find(State::page);
        if (it == s.figures.end() || it->second.empty())
            continue;
        floorFrame =
            medianOf(it->second, [](const Figure& f) { return f.frames ? f.cpuMillis / f.frames : 0.0; });
        floorPercent = medianOf(it->second, [](const Figure& f) { return f.cpuMillis / (f.seconds * 10.0); });
    }
    const auto againstFloor = [](std::optional<double> value, std::optional<double> floor, const char* unit) {
        char text[96] = "no bare GTK window measured";
        if (value && floor)
            snprintf(text, sizeof text, "bare GTK window %.3f%s, %.3f%s above it", *floor, unit,
                     *value - *floor, unit);
        return std::string(text);
    };

    printf("\ngoals (Orvo):\n");
    for (const auto& s : subjects) {
        if (s.name != "orvo" || (s.renderer && *s.renderer == "gl"))
            continue;
        const std::string r = rendererName(s);
        const auto median = [&](State state, auto value) -> std::optional<double> {
            const auto it = s.figures.find(state);
            if (it == s.figures.end() || it->second.empty())
                return std::nullopt;
            return medianOf(it->second, value);
        };
        const auto percent = [](const Figure& f) { return f.cpuMillis / (f.seconds * 10.0); };
        const auto perFrame = [](const Figure& f) { return f.frames ? f.cpuMillis / f.frames : 0.0; };
        if (auto v = median(State::page, perFrame))
            printf("  %s: UI CPU per face frame with a page: %.3f ms (goal at most 0.5 ms; %s): %s\n",
                   r.c_str(), *v, againstFloor(v, floorFrame, " ms").c_str(), met(*v <= 0.5));
        const auto page = median(State::page, percent);
        // The faces' own share: the page's cost above the same window with
        // still faces, per frame drawn.
        for (const auto& still : subjects) {
            if (still.name != "orvo still" || still.renderer != s.renderer)
                continue;
            const auto it = still.figures.find(State::page);
            const auto fps = median(State::page, [](const Figure& f) { return f.frames / f.seconds; });
            if (it == still.figures.end() || it->second.empty() || !page || !fps || *fps <= 0)
                continue;
            const double stillPercent = medianOf(it->second, percent);
            printf("  %s: at rest with still faces: %.2f%% of a core; the faces' frames: %.2f%% of a core, %.3f ms "
                   "per frame\n",
                   r.c_str(), stillPercent, *page - stillPercent, (*page - stillPercent) * 10.0 / *fps);
        }
        if (page)
            printf("  %s: a resting window with a page: %.2f%% of a core (goal at most 2%%; %s)%s\n",
                   r.c_str(), *page, againstFloor(page, floorPercent, "%").c_str(),
                   r == "cairo" ? (*page <= 2.0 ? ": met" : ": NOT met") : "");
        // Two faces with a page; one more face may cost one face's share more.
        for (const State state : {State::panel, State::commandBar})
            if (auto v = median(state, percent); v && page)
                printf("  %s: %s: %.2f%% of a core (goal at most the page's %.2f%% plus one face, %.2f%%): %s\n",
                       r.c_str(), name(state), *v, *page, *page * 1.5, met(*v <= std::max(*page * 1.5, 0.3)));
        for (const State state : {State::page, State::panel, State::commandBar}) {
            const auto it = s.figures.find(state);
            if (it == s.figures.end() || it->second.empty())
                continue;
            const double px = medianOf(it->second, [](const Figure& f) { return f.pixelsPerFrame; });
            Rect largest{0, 0, 0, 0};
            for (const auto& f : it->second)
                if (static_cast<long long>(f.largest.w) * f.largest.h > static_cast<long long>(largest.w) * largest.h)
                    largest = f.largest;
            const Box box = facesBox(state);
            printf("  %s: %s: repainted %.0f px per frame, at most %dx%d (goal: within the faces' box, %dx%d): %s\n",
                   r.c_str(), name(state), px, largest.w, largest.h, box.width, box.height,
                   met(largest.w <= box.width && largest.h <= box.height));
        }
        for (const State state : {State::unmapped, State::hidden}) {
            const auto it = s.figures.find(state);
            if (it == s.figures.end() || it->second.empty())
                continue;
            int frames = 0;
            for (const auto& f : it->second)
                frames = std::max(frames, f.frames);
            const double cpu = medianOf(it->second, [](const Figure& f) { return f.cpuMillis; });
            if (state == State::hidden)
                printf("  %s: %s: %d frames drawn in %.0f s (goal 0): %s; CPU %.0f ms\n", r.c_str(), name(state),
                       frames, seconds, met(frames == 0), cpu);
            else
                // An unmapped window's drawing reaches no pixels and reports
                // no damage: its processor time tells whether it drew.
                printf("  %s: %s: CPU %.0f ms in %.0f s (no frames drawn: goal at most 20 ms): %s\n", r.c_str(),
                       name(state), cpu, seconds, met(cpu <= 20));
        }
    }
    return 0;
}
