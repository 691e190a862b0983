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

#include "platform/Defaults.h"
#include "support/TestEnvironment.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

const char* const page = R"(<!doctype html>
<html><head><title>Bench page</title><style>body{font:16px sans-serif;margin:40px}</style></head>
<body><h1>Orvo start-up benchmark</h1>
<p>A small page with some text, a list and a script that reports the load event.</p>
<ul><li>one</li><li>two</li><li>three</li></ul>
<script>window.addEventListener('load', () => fetch('/loaded?' + Date.now()));</script>
</body></html>)";

class PageServer {
  public:
    PageServer() {
        thread_ = std::thread([this] { run(); });
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [this] { return port_ != 0 || failed_; });
    }
    ~PageServer() {
        g_main_loop_quit(loop_);
        thread_.join();
    }
    int port() const { return port_; }

    void reset() {
        std::lock_guard lock(mutex_);
        loadedAt_.reset();
    }
    std::optional<Clock::time_point> waitLoaded(std::chrono::seconds limit) {
        std::unique_lock lock(mutex_);
        cv_.wait_for(lock, limit, [this] { return loadedAt_.has_value(); });
        return loadedAt_;
    }

  private:
    void run() {
        GMainContext* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        loop_ = g_main_loop_new(context, FALSE);
        SoupServer* server = soup_server_new(nullptr, nullptr);
        soup_server_add_handler(server, nullptr, &PageServer::handle, this, nullptr);
        GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
        GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
        const bool ok = soup_server_listen(server, address, static_cast<SoupServerListenOptions>(0), nullptr);
        g_object_unref(address);
        g_object_unref(loopback);
        {
            std::lock_guard lock(mutex_);
            if (ok) {
                GSList* uris = soup_server_get_uris(server);
                port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
                g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
            } else {
                failed_ = true;
            }
        }
        cv_.notify_all();
        if (ok)
            g_main_loop_run(loop_);
        soup_server_disconnect(server);
        g_object_unref(server);
        g_main_loop_unref(loop_);
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }

    static void handle(SoupServer*,
                       SoupServerMessage* message,
                       const char* path,
                       GHashTable*,
                       gpointer data) {
        auto* self = static_cast<PageServer*>(data);
        if (std::string(path) == "/loaded") {
            {
                std::lock_guard lock(self->mutex_);
                if (!self->loadedAt_)
                    self->loadedAt_ = Clock::now();
            }
            self->cv_.notify_all();
            soup_server_message_set_status(message, 204, nullptr);
            return;
        }
        if (std::string(path) == "/") {
            soup_server_message_set_status(message, 200, nullptr);
            soup_server_message_set_response(message, "text/html", SOUP_MEMORY_STATIC, page, strlen(page));
            return;
        }
        soup_server_message_set_status(message, 404, nullptr);
    }

    std::thread thread_;
    GMainLoop* loop_ = nullptr;
    std::mutex mutex_;
    std::condition_variable cv_;
    int port_ = 0;
    bool failed_ = false;
    std::optional<Clock::time_point> loadedAt_;
};

struct Run {
    double shownMillis;
    double millis;  // to the page's load event; for a start without a page, to its window shown
    double peakMiB;
};

// Watches the display for the first paint of a top-level window made after
// the watch began.
class FirstPaint {
  public:
    FirstPaint() {
        display_ = XOpenDisplay(nullptr);
        if (!display_)
            return;
        // A window may be gone, or take no drawing, by the time it is
        // watched: such errors are expected and ignored.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        int errorBase = 0;
        if (!XDamageQueryExtension(display_, &damageEvent_, &errorBase)) {
            XCloseDisplay(display_);
            display_ = nullptr;
            return;
        }
        XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
        XSync(display_, False);
    }
    ~FirstPaint() {
        if (display_)
            XCloseDisplay(display_);
    }
    FirstPaint(const FirstPaint&) = delete;
    FirstPaint& operator=(const FirstPaint&) = delete;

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

  private:
    Display* display_ = nullptr;
    int damageEvent_ = 0;
};

// The time a started browser is given after its page has loaded before its
// peak memory is read: work it puts off until just after the first page
// still counts.
constexpr auto settle = std::chrono::milliseconds(1500);

// A home made for one run, with the folders a desktop session has.
struct RunHome {
    std::filesystem::path root;
    std::vector<std::string> environment;
};

RunHome makeRunHome() {
    RunHome home{orvo::test::makeTempDir("run"), {}};
    for (const char* sub : {".config", ".local/share", ".local/state", ".cache", "run"})
        std::filesystem::create_directories(home.root / sub);
    std::filesystem::permissions(home.root / "run", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    const std::pair<const char*, std::filesystem::path> places[] = {
        {"HOME", home.root},
        {"XDG_CONFIG_HOME", home.root / ".config"},
        {"XDG_DATA_HOME", home.root / ".local/share"},
        {"XDG_STATE_HOME", home.root / ".local/state"},
        {"XDG_CACHE_HOME", home.root / ".cache"},
        {"XDG_RUNTIME_DIR", home.root / "run"},
    };
    for (char** entry = environ; *entry; ++entry) {
        const std::string variable = *entry;
        const auto name = variable.substr(0, variable.find('='));
        const bool replaced = name == "DBUS_SESSION_BUS_ADDRESS" ||
                              std::any_of(std::begin(places), std::end(places),
                                          [&](const auto& place) { return name == place.first; });
        if (!replaced)
            home.environment.push_back(variable);
    }
    for (const auto& [name, path] : places)
        home.environment.push_back(std::string(name) + "=" + path.string());
    return home;
}

// A session bus of the run's own, ended with it.
class SessionBus {
  public:
    explicit SessionBus(const RunHome& home) {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        const std::string listen = "--address=unix:path=" + (home.root / "run" / "bus").string();
        const std::string print = "--print-address=" + std::to_string(fds[1]);
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            // Nor may the services it starts write among the figures.
            const int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, STDOUT_FILENO);
            dup2(devnull, STDERR_FILENO);
            execl("/usr/bin/dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile",
                  listen.c_str(), print.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        if (pid_ < 0) {
            close(fds[0]);
            return;
        }
        // The daemon prints its address once it listens.
        char buffer[512];
        std::string line;
        ssize_t n = 0;
        while (line.find('\n') == std::string::npos && (n = read(fds[0], buffer, sizeof buffer)) > 0)
            line.append(buffer, static_cast<std::size_t>(n));
        close(fds[0]);
        if (const auto end = line.find('\n'); end != std::string::npos)
            address_ = line.substr(0, end);
    }
    ~SessionBus() {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    const std::string& address() const { return address_; }

  private:
    pid_t pid_ = -1;
    std::string address_;
};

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
    RunHome home = makeRunHome();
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
        std::vector<char*> envp;
        for (auto& variable : home.environment)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(binary.c_str()));
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);

        server.reset();
        FirstPaint firstPaint;
        const auto start = Clock::now();
        const pid_t child = fork();
        if (child < 0)
            return std::nullopt;
        if (child == 0) {
            // The browsers' own chatter would bury the figures.
            const int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, STDOUT_FILENO);
            dup2(devnull, STDERR_FILENO);
            execve(binary.c_str(), argv.data(), envp.data());
            _exit(127);
        }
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
    // The web processes leave once their UI process has gone; the next run
    // starts on a quiet machine and the home goes with them.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::error_code ec;
    std::filesystem::remove_all(home.root, ec);
    return result;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const auto n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::filesystem::path findMiniBrowser() {
    for (const char* dir :
         {"/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib64", "/usr/lib"}) {
        auto candidate = std::filesystem::path(dir) / "webkitgtk-6.0" / "MiniBrowser";
        if (std::filesystem::exists(candidate))
            return candidate;
    }
    return {};
}

std::string loadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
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

    PageServer server;
    if (server.port() == 0) {
        fprintf(stderr, "could not listen on 127.0.0.1\n");
        return 1;
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/";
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
            if (auto run = runOnce(server, s.binary, s.args, returning, s.session, s.hasPage, mapsTo)) {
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
            printf("%-12s %12.1f %12.1f %16.1f %6zu\n", s.name.c_str(), median(s.shown), median(s.millis),
                   median(s.peaks), s.millis.size());
        else
            printf("%-12s %12.1f %12s %16.1f %6zu\n", s.name.c_str(), median(s.shown), "-", median(s.peaks),
                   s.millis.size());
    }
    if (savedTabs && !subjects[0].millis.empty() && !subjects[1].millis.empty()) {
        const double t = median(subjects[1].millis) / median(subjects[0].millis);
        const double m = median(subjects[1].peaks) / median(subjects[0].peaks);
        printf("%d saved tabs / 1: page loaded %.2fx (goal at most 1.10x): %s\n", savedTabs, t,
               t <= 1.1 ? "met" : "NOT met");
        printf("%d saved tabs / 1: UI peak memory %.2fx\n", savedTabs, m);
        if (!subjects[2].shown.empty()) {
            const double w = median(subjects[1].shown) / median(subjects[2].shown);
            printf("%d saved tabs / empty start: window shown %.2fx (goal at most 1.10x): %s\n", savedTabs, w,
                   w <= 1.1 ? "met" : "NOT met");
        }
    } else if (subjects.size() == 2 && !subjects[0].millis.empty() && !subjects[1].millis.empty()) {
        const double t = median(subjects[0].millis) / median(subjects[1].millis);
        const double m = median(subjects[0].peaks) / median(subjects[1].peaks);
        printf("orvo / MiniBrowser: time %.2fx (goal at most 1.00x): %s\n", t, t <= 1.0 ? "met" : "NOT met");
        printf("orvo / MiniBrowser: UI peak memory %.2fx (goal at most 1.00x): %s\n", m,
               m <= 1.0 ? "met" : "NOT met");
    }
    return 0;
}
