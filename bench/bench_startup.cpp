// Starts the orvo binary and WebKitGTK's MiniBrowser on the same local page,
// several runs each, and prints side by side the median time from process
// start to the page's load event and the peak memory of the UI process.
//
// The page reports its load event by requesting /loaded from the server,
// which runs on a thread of its own, so both browsers are timed the same way.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <libsoup/soup.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/TestEnvironment.h"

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
    double millis;
    double peakMiB;
};

std::optional<Run> runOnce(PageServer& server,
                           const std::string& binary,
                           const std::vector<std::string>& args) {
    server.reset();
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        // The browsers' own chatter would bury the figures.
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, STDOUT_FILENO);
        dup2(devnull, STDERR_FILENO);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(binary.c_str()));
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    const auto loaded = server.waitLoaded(std::chrono::seconds(60));
    kill(child, SIGTERM);
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) < 0 || !loaded)
        return std::nullopt;
    return Run{std::chrono::duration<double, std::milli>(*loaded - start).count(), usage.ru_maxrss / 1024.0};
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

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    std::string orvo = ORVO_BINARY;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, atoi(argv[++i]));
        else if (arg == "--orvo" && i + 1 < argc)
            orvo = argv[++i];
    }

    // Both browsers start in a throw-away home, removed at exit, without a
    // session bus, with the same rendering settings.
    orvo::test::makePrivateHome();
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (orvo::test::home() / "no-bus").string()).c_str(), 1);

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
        std::vector<double> millis, peaks;
    };
    std::vector<Subject> subjects = {{"orvo", orvo, {url}, {}, {}}};
    if (!miniBrowser.empty())
        subjects.push_back({"MiniBrowser", miniBrowser.string(), {url}, {}, {}});
    else
        printf("MiniBrowser not found (package libwebkitgtk-6.0-4); timing orvo alone\n");

    // Alternate the subjects so that a slow phase of the machine hits both.
    for (int r = 0; r < runs; ++r) {
        for (auto& s : subjects) {
            if (auto run = runOnce(server, s.binary, s.args)) {
                s.millis.push_back(run->millis);
                s.peaks.push_back(run->peakMiB);
            }
        }
    }

    printf("start-up to page loaded, %d runs each (median)\n", runs);
    printf("%-12s %12s %16s %6s\n", "browser", "time (ms)", "UI peak (MiB)", "runs");
    for (const auto& s : subjects) {
        if (s.millis.empty()) {
            printf("%-12s %12s %16s %6d\n", s.name.c_str(), "failed", "-", 0);
            continue;
        }
        printf("%-12s %12.1f %16.1f %6zu\n", s.name.c_str(), median(s.millis), median(s.peaks),
               s.millis.size());
    }
    if (subjects.size() == 2 && !subjects[0].millis.empty() && !subjects[1].millis.empty()) {
        const double t = median(subjects[0].millis) / median(subjects[1].millis);
        const double m = median(subjects[0].peaks) / median(subjects[1].peaks);
        printf("orvo / MiniBrowser: time %.2fx, memory %.2fx (target: at most 1.00x each)\n", t, m);
    }
    // The web processes of the last run may still be closing in the home.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return 0;
}
