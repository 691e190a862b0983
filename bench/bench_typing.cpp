// Types into the address field of the orvo binary and of GNOME Web, from
// outside, as a user does, and prints how long each key takes to show on
// the screen: until the typed character is drawn, and until the list of
// rows under the field has changed for it.
//
// Everything runs on an X server of the benchmark's own (Xvfb, 1280x820),
// each browser in a home of its own made fresh for the run, with a session
// bus of its own and the cairo renderer, the browsers taking turns run by
// run so that a slow phase of the machine hits both. Orvo's profile holds
// 5,000 visits and 500 bookmarks, written by its own stores; GNOME Web's
// history gets the same 5,000 visits in its own database (its bookmarks,
// kept in a GVDB file, stay empty). Orvo's search suggestions are off, as
// they would ask a search engine on the network; GNOME Web has none.
//
// Keys are sent with the X test extension. The X server reports each
// drawing into a window (Damage); the screen is read back before a key and
// once all it caused has been drawn. What changed between the two readings
// tells where the key's character went (the changed band nearest the top:
// the field) and where the rows are (every changed band below it). A key's
// character counts as shown at the first drawing into the field's band,
// its rows at the last drawing into theirs. Drawings seen while nothing is
// typed (the assistant's face moving) are left out.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "BenchDisplay.h"
#include "BenchRun.h"
#include "core/BookmarkStore.h"
#include "core/BrowserStore.h"
#include "platform/Defaults.h"
#include "platform/Records.h"
#include "support/TestEnvironment.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace orvo::bench;
using std::chrono::milliseconds;

constexpr int screenWidth = 1280;
constexpr int screenHeight = 820;
constexpr int visitCount = 5000;
constexpr int bookmarkCount = 500;
// Seventeen keys, as a search is typed.
constexpr const char* typedText = "rust async guides";
// A key's effects are all drawn well within this; it is also about the
// pace of a quick typist.
constexpr auto keyWindow = milliseconds(450);

double since(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// ---- the profile's data -------------------------------------------------

const char* const words[] = {"rust",    "async",   "guide",   "runtime", "python", "recipes", "news",
                             "weather", "docs",    "gtk",     "webkit",  "review", "music",   "travel",
                             "rustic",  "asyncio", "guides",  "garden",  "linux",  "kernel",  "tokio",
                             "search",  "github",  "release", "notes",   "video",  "maps",    "shop"};
constexpr int wordCount = sizeof words / sizeof *words;

struct Page {
    std::string url;
    std::string title;
    std::string host;
};

// The same pages for every browser: a few hundred sites, titles made of
// the words above so that the typed text keeps matching some of them.
std::vector<Page> pages(int count, const char* kind) {
    std::vector<Page> list;
    unsigned seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8) % 100000; };
    for (int i = 0; i < count; ++i) {
        const std::string host =
            std::string(words[next() % wordCount]) + std::to_string(next() % 300) + ".test";
        std::string title;
        for (int w = 0; w < 4; ++w)
            title += (w ? " " : "") + std::string(words[next() % wordCount]);
        title[0] = static_cast<char>(std::toupper(title[0]));
        list.push_back(
            {"http://" + host + "/" + kind + "/" + std::to_string(i), title + " " + std::to_string(i), host});
    }
    return list;
}

void writeOrvoProfile(const std::filesystem::path& config, bool empty) {
    orvo::Defaults defaults(config / "orvo" / "defaults.sqlite3");
    // The first-run window was seen; suggestions would ask a search engine
    // on the network, which GNOME Web doesn't either.
    defaults.setBool("onboarded", true);
    defaults.setBool("searchSuggestions", false);
    if (empty)
        return;
    std::vector<orvo::BrowserStore::Visit> visits;
    const auto now = orvo::BrowserStore::Clock::now();
    const auto list = pages(visitCount, "page");
    for (size_t i = 0; i < list.size(); ++i)
        visits.push_back({orvo::Uuid::random(), *orvo::Url::parse(list[i].url), list[i].title,
                          now - std::chrono::minutes(5 * static_cast<int>(list.size() - i))});
    const auto profile = orvo::Profile::makePersonal();
    orvo::Records::writeList(defaults, profile.defaultsKey("browserVisits"), visits);
    orvo::BookmarkStore bookmarks(profile.defaultsKey(orvo::BookmarkStore::baseKey), defaults);
    std::vector<std::pair<orvo::Url, std::string>> marks;
    for (const auto& page : pages(bookmarkCount, "mark"))
        marks.emplace_back(*orvo::Url::parse(page.url), page.title);
    bookmarks.add(marks);
}

// GNOME Web's history database, as its version 43 makes it.
bool writeEpiphanyProfile(const std::filesystem::path& profile) {
    std::filesystem::create_directories(profile);
    std::ofstream(profile / ".migrated") << "37";
    sqlite3* db = nullptr;
    if (sqlite3_open((profile / "ephy-history.db").c_str(), &db) != SQLITE_OK)
        return false;
    const char* schema =
        "PRAGMA journal_mode=WAL;"
        "CREATE TABLE hosts (id INTEGER PRIMARY KEY,url LONGVARCAR,title LONGVARCAR,visit_count INTEGER "
        "DEFAULT 0 "
        "NOT NULL,zoom_level REAL DEFAULT 0.0);"
        "CREATE TABLE urls (id INTEGER PRIMARY KEY,host INTEGER NOT NULL REFERENCES hosts(id) ON DELETE "
        "CASCADE,url LONGVARCAR,title LONGVARCAR,sync_id LONGVARCAR,visit_count INTEGER DEFAULT 0 NOT "
        "NULL,typed_count INTEGER DEFAULT 0 NOT NULL,last_visit_time INTEGER,thumbnail_update_time INTEGER "
        "DEFAULT 0,hidden_from_overview INTEGER DEFAULT 0);"
        "CREATE TABLE visits (id INTEGER PRIMARY KEY,url INTEGER NOT NULL REFERENCES urls(id) ON DELETE "
        "CASCADE,visit_time INTEGER NOT NULL,visit_type INTEGER NOT NULL,referring_visit INTEGER);"
        "BEGIN;";
    bool ok = sqlite3_exec(db, schema, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt *host = nullptr, *url = nullptr, *visit = nullptr;
    ok = ok && sqlite3_prepare_v2(
                   db, "INSERT OR IGNORE INTO hosts (id, url, title, visit_count) VALUES (?, ?, ?, 1)", -1,
                   &host, nullptr) == SQLITE_OK;
    ok = ok && sqlite3_prepare_v2(db,
                                  "INSERT INTO urls (id, host, url, title, visit_count, typed_count, "
                                  "last_visit_time) VALUES (?, ?, ?, ?, 1, 0, ?)",
                                  -1, &url, nullptr) == SQLITE_OK;
    ok = ok && sqlite3_prepare_v2(db, "INSERT INTO visits (url, visit_time, visit_type) VALUES (?, ?, 1)", -1,
                                  &visit, nullptr) == SQLITE_OK;
    std::map<std::string, int> hosts;
    const auto list = pages(visitCount, "page");
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    for (size_t i = 0; ok && i < list.size(); ++i) {
        auto [it, added] = hosts.emplace(list[i].host, static_cast<int>(hosts.size()) + 1);
        if (added) {
            const std::string hostUrl = "http://" + list[i].host;
            sqlite3_bind_int(host, 1, it->second);
            sqlite3_bind_text(host, 2, hostUrl.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(host, 3, list[i].host.c_str(), -1, SQLITE_TRANSIENT);
            ok = sqlite3_step(host) == SQLITE_DONE && sqlite3_reset(host) == SQLITE_OK;
        }
        const long when = static_cast<long>(now) - 300L * static_cast<long>(list.size() - i);
        sqlite3_bind_int(url, 1, static_cast<int>(i) + 1);
        sqlite3_bind_int(url, 2, it->second);
        sqlite3_bind_text(url, 3, list[i].url.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(url, 4, list[i].title.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(url, 5, when);
        ok = ok && sqlite3_step(url) == SQLITE_DONE && sqlite3_reset(url) == SQLITE_OK;
        sqlite3_bind_int(visit, 1, static_cast<int>(i) + 1);
        sqlite3_bind_int64(visit, 2, when);
        ok = ok && sqlite3_step(visit) == SQLITE_DONE && sqlite3_reset(visit) == SQLITE_OK;
    }
    sqlite3_finalize(host);
    sqlite3_finalize(url);
    sqlite3_finalize(visit);
    ok = ok && sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// ---- processes ----------------------------------------------------------

// Starts a program in a process group of its own, its output dropped, and
// ends the whole group when done, so nothing it started outlives the run.
class Process {
  public:
    Process(const std::vector<std::string>& args,
            const std::vector<std::string>& environment,
            int keepFd = -1) {
        std::vector<char*> argv, envp;
        std::vector<std::string> a = args, e = environment;
        for (auto& s : a)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        for (auto& s : e)
            envp.push_back(s.data());
        envp.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            setpgid(0, 0);
            const int devnull = open("/dev/null", O_RDWR);
            dup2(devnull, STDIN_FILENO);
            dup2(devnull, STDOUT_FILENO);
            dup2(devnull, STDERR_FILENO);
            for (int fd = 3; fd < 1024; ++fd)
                if (fd != keepFd)
                    close(fd);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        if (pid_ > 0)
            setpgid(pid_, pid_);
    }
    ~Process() {
        if (pid_ <= 0)
            return;
        kill(-pid_, SIGTERM);
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (waitpid(pid_, nullptr, WNOHANG) == 0) {
            if (Clock::now() > deadline) {
                kill(-pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(milliseconds(20));
        }
        // What the group started and left behind goes too.
        kill(-pid_, SIGKILL);
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    bool started() const { return pid_ > 0; }

  private:
    pid_t pid_ = -1;
};

// Reads one line that a started program writes to a pipe, waiting no longer
// than `limit`.
std::string readLine(int fd, std::chrono::seconds limit) {
    std::string line;
    const auto deadline = Clock::now() + limit;
    char c;
    while (Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        if (read(fd, &c, 1) != 1 || c == '\n')
            break;
        line += c;
    }
    return line;
}

std::vector<std::string> baseEnvironment(const std::filesystem::path& home, const std::string& display) {
    std::vector<std::string> environment;
    const char* dropped[] = {"HOME",
                             "XDG_CONFIG_HOME",
                             "XDG_DATA_HOME",
                             "XDG_STATE_HOME",
                             "XDG_CACHE_HOME",
                             "XDG_RUNTIME_DIR",
                             "DBUS_SESSION_BUS_ADDRESS",
                             "DISPLAY",
                             "WAYLAND_DISPLAY",
                             "GSK_RENDERER",
                             "GSETTINGS_BACKEND"};
    for (char** entry = environ; *entry; ++entry) {
        const std::string variable = *entry;
        const auto name = variable.substr(0, variable.find('='));
        if (std::none_of(std::begin(dropped), std::end(dropped), [&](const char* d) { return name == d; }))
            environment.push_back(variable);
    }
    const std::pair<const char*, std::filesystem::path> places[] = {
        {"HOME", home},
        {"XDG_CONFIG_HOME", home / ".config"},
        {"XDG_DATA_HOME", home / ".local/share"},
        {"XDG_STATE_HOME", home / ".local/state"},
        {"XDG_CACHE_HOME", home / ".cache"},
        {"XDG_RUNTIME_DIR", home / "run"},
    };
    for (const auto& [name, path] : places) {
        std::filesystem::create_directories(path);
        environment.push_back(std::string(name) + "=" + path.string());
    }
    std::filesystem::permissions(home / "run", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    environment.push_back("DISPLAY=" + display);
    environment.push_back("GSK_RENDERER=cairo");
    environment.push_back("GTK_A11Y=none");
    environment.push_back("NO_AT_BRIDGE=1");
    // Settings read from a file in the run's home, not a desktop's service.
    environment.push_back("GSETTINGS_BACKEND=keyfile");
    // A blinking caret would draw into the field between keys (GNOME Web
    // 43 is a GTK 3 program).
    for (const char* version : {"gtk-3.0", "gtk-4.0"}) {
        std::filesystem::create_directories(home / ".config" / version);
        std::ofstream(home / ".config" / version / "settings.ini") << "[Settings]\ngtk-cursor-blink=false\n";
    }
    // GNOME Web would fetch its ad-block lists from the network.
    std::filesystem::create_directories(home / ".config/glib-2.0/settings");
    std::ofstream(home / ".config/glib-2.0/settings/keyfile")
        << "[org/gnome/epiphany/web]\nenable-adblock=false\n"
        << "[org/gnome/epiphany]\nrestore-session-policy='never'\n"
        << "[org/gnome/desktop/interface]\ncursor-blink=false\n";
    return environment;
}

// ---- the display --------------------------------------------------------

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool intersects(const Rect& o) const {
        return x < o.x + o.width && o.x < x + width && y < o.y + o.height && o.y < y + height;
    }
    bool inside(const Rect& o) const {
        return x >= o.x && y >= o.y && x + width <= o.x + o.width && y + height <= o.y + o.height;
    }
    bool contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

struct Drawing {
    Clock::time_point when;
    Rect area;  // in screen coordinates
};

// Watches every top-level window of the display for drawings, from its
// creation on, and reads the screen back.
class Screen : DamageWatch {
  public:
    explicit Screen(const std::string& name) : DamageWatch(name.c_str()) {}
    bool usable() const { return display_ && xtest_.usable(); }

    // Gathers what happens on the display for `time`.
    void pump(milliseconds time) {
        const auto deadline = Clock::now() + time;
        do {
            while (XPending(display_)) {
                XEvent event;
                XNextEvent(display_, &event);
                take(event);
            }
            const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                break;
            pollfd fd{ConnectionNumber(display_), POLLIN, 0};
            poll(&fd, 1, static_cast<int>(std::min<long>(left, 5)));
        } while (true);
    }

    // The largest mapped top-level window, once one larger than a dialog
    // shows.
    std::optional<Window> waitForWindow(std::chrono::seconds limit) {
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            pump(milliseconds(100));
            Window best = 0;
            int area = 0;
            for (const auto& [window, place] : windows_) {
                XWindowAttributes attributes;
                if (!XGetWindowAttributes(display_, window, &attributes) ||
                    attributes.map_state != IsViewable || attributes.override_redirect)
                    continue;
                if (attributes.width * attributes.height > area) {
                    area = attributes.width * attributes.height;
                    best = window;
                }
            }
            if (best && area > 600 * 400 && !drawings_.empty())
                return best;
        }
        return std::nullopt;
    }

    void focus(Window window) {
        // Out of the way of every control, so no hover is drawn.
        xtest_.motion(display_, -1, screenWidth - 1, screenHeight - 1, 0);
        XRaiseWindow(display_, window);
        XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
        XSync(display_, False);
    }

    void key(KeySym keysym, bool control = false) {
        const unsigned int code = XKeysymToKeycode(display_, keysym);
        const unsigned int ctrl = XKeysymToKeycode(display_, XK_Control_L);
        if (control)
            xtest_.key(display_, ctrl, True, 0);
        xtest_.key(display_, code, True, 0);
        xtest_.key(display_, code, False, 0);
        if (control)
            xtest_.key(display_, ctrl, False, 0);
        XFlush(display_);
    }

    std::vector<uint32_t> read() {
        std::vector<uint32_t> pixels(static_cast<size_t>(screenWidth) * screenHeight);
        XImage* image = XGetImage(display_, DefaultRootWindow(display_), 0, 0, screenWidth, screenHeight,
                                  AllPlanes, ZPixmap);
        if (!image)
            return pixels;
        for (int y = 0; y < screenHeight; ++y)
            for (int x = 0; x < screenWidth; ++x)
                pixels[static_cast<size_t>(y) * screenWidth + x] =
                    static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xffffffu;
        XDestroyImage(image);
        return pixels;
    }

    std::vector<Drawing> takeDrawings() { return std::exchange(drawings_, {}); }

  private:
    void take(const XEvent& event) {
        if (event.type == CreateNotify) {
            const auto& created = event.xcreatewindow;
            windows_[created.window] = {created.x, created.y};
            XDamageCreate(display_, created.window, XDamageReportRawRectangles);
            XFlush(display_);
        } else if (event.type == ConfigureNotify) {
            const auto& moved = event.xconfigure;
            if (auto it = windows_.find(moved.window); it != windows_.end())
                it->second = {moved.x, moved.y};
        } else if (event.type == DestroyNotify) {
            windows_.erase(event.xdestroywindow.window);
        } else if (event.type == damageEvent_ + XDamageNotify) {
            const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
            const auto it = windows_.find(damage.drawable);
            const Rect origin =
                it == windows_.end() ? Rect{} : Rect{it->second.first, it->second.second, 0, 0};
            drawings_.push_back({Clock::now(),
                                 {origin.x + damage.area.x, origin.y + damage.area.y, damage.area.width,
                                  damage.area.height}});
        }
    }

    const FakeInput& xtest_ = FakeInput::get();
    std::map<Window, std::pair<int, int>> windows_;
    std::vector<Drawing> drawings_;
};

// An X server of the benchmark's own, so no other program's windows or
// input meet the browsers'.
class OwnDisplay {
  public:
    OwnDisplay() {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        server_ = std::make_unique<Process>(
            std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                     std::to_string(screenWidth) + "x" + std::to_string(screenHeight) + "x24",
                                     "-nolisten", "tcp", "-noreset"},
            std::vector<std::string>{}, fds[1]);
        close(fds[1]);
        const std::string number = readLine(fds[0], std::chrono::seconds(20));
        close(fds[0]);
        if (!number.empty())
            name_ = ":" + number;
    }
    const std::string& name() const { return name_; }

  private:
    std::unique_ptr<Process> server_;
    std::string name_;
};

// ---- one run ------------------------------------------------------------

struct KeyTimes {
    std::vector<double> character;
    std::vector<double> rows;
};

// What changed on the screen between two readings, as bands of rows of
// pixels: the first is the field's, the others the list's. Parts that move
// on their own are left out.
std::vector<Rect> changedBands(const std::vector<uint32_t>& before,
                               const std::vector<uint32_t>& after,
                               const std::vector<Rect>& moving) {
    std::vector<Rect> bands;
    Rect band;
    int lastChanged = -100;
    for (int y = 0; y < screenHeight; ++y) {
        int left = screenWidth, right = -1;
        for (int x = 0; x < screenWidth; ++x) {
            const size_t i = static_cast<size_t>(y) * screenWidth + x;
            if (before[i] == after[i])
                continue;
            if (std::any_of(moving.begin(), moving.end(), [&](const Rect& r) { return r.contains(x, y); }))
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
        }
        if (right < 0)
            continue;
        if (y - lastChanged > 8) {
            if (band.height)
                bands.push_back(band);
            band = {left, y, right - left + 1, 1};
        } else {
            const int x0 = std::min(band.x, left), x1 = std::max(band.x + band.width, right + 1);
            band = {x0, band.y, x1 - x0, y - band.y + 1};
        }
        lastChanged = y;
    }
    if (band.height)
        bands.push_back(band);
    return bands;
}

struct Subject {
    std::string name;
    bool epiphany = false;
    bool emptyProfile = false;
    std::vector<double> character, rows;  // per run, the median of its keys
    int keysSeen = 0, rowKeysSeen = 0;
};

// With --verbose, each key's bands and times; with --shots DIR, the screen
// after the last key of each run.
bool verbose = false;
std::filesystem::path shots;

void savePicture(const std::vector<uint32_t>& pixels, const std::filesystem::path& file) {
    std::ofstream out(file, std::ios::binary);
    out << "P6\n" << screenWidth << " " << screenHeight << "\n255\n";
    for (uint32_t p : pixels) {
        const char rgb[] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
        out.write(rgb, 3);
    }
}

std::optional<KeyTimes> runOnce(const Subject& subject,
                                const std::string& display,
                                const std::string& orvo,
                                const std::string& epiphany) {
    const auto home = orvo::test::makeTempDir("typing");
    auto environment = baseEnvironment(home, display);
    std::vector<std::string> args;
    if (subject.epiphany) {
        const auto profile = home / "epiphany";
        if (!writeEpiphanyProfile(profile))
            return std::nullopt;
        args = {epiphany, "--profile=" + profile.string(), "about:blank"};
    } else {
        writeOrvoProfile(home / ".config", subject.emptyProfile);
        args = {orvo};
    }
    std::optional<KeyTimes> result;
    {
        int fds[2];
        if (pipe(fds) != 0)
            return std::nullopt;
        Process bus({"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile",
                     "--address=unix:path=" + (home / "run" / "bus").string(),
                     "--print-address=" + std::to_string(fds[1])},
                    environment, fds[1]);
        close(fds[1]);
        const std::string address = readLine(fds[0], std::chrono::seconds(10));
        close(fds[0]);
        if (address.empty())
            return std::nullopt;
        environment.push_back("DBUS_SESSION_BUS_ADDRESS=" + address);

        Screen screen(display);
        if (!screen.usable())
            return std::nullopt;
        Process browser(args, environment);
        const auto window = screen.waitForWindow(std::chrono::seconds(60));
        if (!window)
            return std::nullopt;
        // Start-up's own work (loading the history, the first frames) ends
        // before the field is opened.
        screen.pump(milliseconds(3000));
        screen.focus(*window);
        screen.key(XK_l, true);
        screen.pump(milliseconds(1500));

        // What draws while nothing is typed is not the keys' doing.
        screen.takeDrawings();
        screen.pump(milliseconds(1000));
        std::vector<Rect> moving;
        for (const auto& drawing : screen.takeDrawings())
            moving.push_back(drawing.area);
        if (verbose)
            for (const auto& m : moving)
                std::printf("%s moving on its own: [%d,%d %dx%d]\n", subject.name.c_str(), m.x, m.y, m.width,
                            m.height);

        KeyTimes times;
        for (const char* c = typedText; *c; ++c) {
            const auto before = screen.read();
            screen.takeDrawings();
            const auto pressed = Clock::now();
            screen.key(*c == ' ' ? XK_space : static_cast<KeySym>(*c));
            screen.pump(keyWindow);
            const auto drawings = screen.takeDrawings();
            const auto after = screen.read();
            const auto bands = changedBands(before, after, moving);
            if (bands.empty())
                continue;
            auto ownDrawing = [&](const Drawing& d) {
                return std::none_of(moving.begin(), moving.end(),
                                    [&](const Rect& r) { return d.area.inside(r); });
            };
            std::optional<double> character, rows;
            for (const auto& d : drawings) {
                if (!ownDrawing(d))
                    continue;
                if (!character && d.area.intersects(bands.front()))
                    character = since(pressed, d.when);
                for (size_t b = 1; b < bands.size(); ++b)
                    if (d.area.intersects(bands[b]))
                        rows = since(pressed, d.when);
            }
            if (verbose) {
                std::printf("%s '%c':", subject.name.c_str(), *c);
                for (const auto& b : bands)
                    std::printf(" [%d,%d %dx%d]", b.x, b.y, b.width, b.height);
                std::printf(" character %.1f rows %.1f, %zu drawings\n", character.value_or(-1),
                            rows.value_or(-1), drawings.size());
            }
            if (!shots.empty() && !c[1]) {
                std::filesystem::create_directories(shots);
                savePicture(after, shots / (subject.name + ".ppm"));
            }
            if (character)
                times.character.push_back(*character);
            if (rows)
                times.rows.push_back(std::max(*rows, character.value_or(0)));
        }
        result = times;
    }
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return result;
}

std::string findEpiphany() {
    for (const char* path : {"/usr/bin/epiphany", "/usr/bin/epiphany-browser"})
        if (std::filesystem::exists(path))
            return path;
    return {};
}


}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    bool withEmpty = false;
    std::string orvo = ORVO_BINARY;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, atoi(argv[++i]));
        else if (arg == "--orvo" && i + 1 < argc)
            orvo = argv[++i];
        else if (arg == "--empty")
            withEmpty = true;
        else if (arg == "--verbose")
            verbose = true;
        else if (arg == "--shots" && i + 1 < argc)
            shots = std::filesystem::absolute(argv[++i]);
    }

    // Every run's home is made inside this one, which goes at exit.
    orvo::test::makePrivateHome();
    OwnDisplay display;
    if (display.name().empty()) {
        std::fprintf(stderr, "could not start Xvfb (package xvfb)\n");
        return 1;
    }

    std::vector<Subject> subjects;
    subjects.push_back({"Orvo"});
    if (withEmpty)
        subjects.push_back({"Orvo, empty", false, true});
    const std::string epiphany = findEpiphany();
    if (!epiphany.empty())
        subjects.push_back({"GNOME Web", true});
    else
        std::printf("GNOME Web not found (package epiphany-browser): timing Orvo alone\n");

    const std::string loadBefore = loadAverage();
    for (int r = 0; r < runs; ++r)
        for (auto& subject : subjects)
            if (auto times = runOnce(subject, display.name(), orvo, epiphany)) {
                if (!times->character.empty())
                    subject.character.push_back(runMedian(times->character));
                if (!times->rows.empty())
                    subject.rows.push_back(runMedian(times->rows));
                subject.keysSeen += static_cast<int>(times->character.size());
                subject.rowKeysSeen += static_cast<int>(times->rows.size());
            }

    std::printf(
        "typing \"%s\" into the address field, Xvfb %dx%d, cairo, %d visits and %d bookmarks "
        "(GNOME Web: the visits), %d runs each (median of the runs' medians)\n",
        typedText, screenWidth, screenHeight, visitCount, bookmarkCount, runs);
    std::printf("load average before %s, after %s\n", loadBefore.c_str(), loadAverage().c_str());
    std::printf("%-14s %16s %16s %20s\n", "browser", "character (ms)", "rows (ms)", "keys seen (rows)");
    for (const auto& s : subjects) {
        if (s.character.empty()) {
            std::printf("%-14s %16s %16s %20s\n", s.name.c_str(), "failed", "-", "0");
            continue;
        }
        char rows[32] = "-";
        if (!s.rows.empty())
            std::snprintf(rows, sizeof rows, "%.1f", runMedian(s.rows));
        std::printf("%-14s %16.1f %16s %14d (%d)\n", s.name.c_str(), runMedian(s.character), rows, s.keysSeen,
                    s.rowKeysSeen);
    }
    const Subject& ours = subjects.front();
    const Subject* web = subjects.back().epiphany ? &subjects.back() : nullptr;
    if (!ours.character.empty()) {
        const double character = runMedian(ours.character);
        std::printf("key to character shown: %.1f ms (goal at most 16 ms): %s\n", character,
                    character <= 16 ? "met" : "NOT met");
        if (web && !web->character.empty())
            std::printf(
                "key to character shown: %.1f ms against GNOME Web's %.1f ms (goal at most as long): %s\n",
                character, runMedian(web->character), character <= runMedian(web->character) ? "met" : "NOT met");
    }
    if (!ours.rows.empty() && web && !web->rows.empty()) {
        const double rows = runMedian(ours.rows);
        std::printf("key to rows shown: %.1f ms against GNOME Web's %.1f ms (goal at most as long): %s\n",
                    rows, runMedian(web->rows), rows <= runMedian(web->rows) ? "met" : "NOT met");
    }
    return 0;
}
