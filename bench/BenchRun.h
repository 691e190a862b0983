#pragma once

// What the benchmarks that start a browser as a separate program share: a
// home and a session bus made for one run, a loopback server for the page it
// opens, and the figures printed beside the results. Kept apart from
// BenchSupport.h, which starts GTK in the benchmark's own process.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <libsoup/soup.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/TestEnvironment.h"

extern char** environ;

namespace orvo::bench {

// The median of the runs' figures; with an even count, the mean of the two
// middle ones. Not empty.
inline double runMedian(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const auto n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The machine's load averages (1, 5 and 15 minutes), printed beside the
// figures so a busy machine shows.
inline std::string loadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// WebKitGTK's own small browser, the yardstick; empty when not installed.
inline std::filesystem::path findMiniBrowser() {
    for (const char* dir : {"/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib64", "/usr/lib"}) {
        auto candidate = std::filesystem::path(dir) / "webkitgtk-6.0" / "MiniBrowser";
        if (std::filesystem::exists(candidate))
            return candidate;
    }
    return {};
}

// A home made for one run, with the folders a desktop session has, and the
// environment that points a started program at it.
struct RunHome {
    std::filesystem::path root;
    std::vector<std::string> environment;
};

// Made inside the private home (`tag` names the folder). The environment is
// this process's, less the session bus, `alsoDropped` and the home's places,
// which follow it pointing into the new home.
inline RunHome makeRunHome(const char* tag, std::initializer_list<const char*> alsoDropped = {}) {
    RunHome home{orvo::test::makeTempDir(tag), {}};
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
        const bool replaced =
            name == "DBUS_SESSION_BUS_ADDRESS" ||
            std::any_of(alsoDropped.begin(), alsoDropped.end(), [&](const char* dropped) { return name == dropped; }) ||
            std::any_of(std::begin(places), std::end(places), [&](const auto& place) { return name == place.first; });
        if (!replaced)
            home.environment.push_back(variable);
    }
    for (const auto& [name, path] : places)
        home.environment.push_back(std::string(name) + "=" + path.string());
    return home;
}

// Removes a run's home once its browser has been stopped. Its web processes
// leave after it: the wait lets them go, so the next run starts on a quiet
// machine and nothing writes into the home while it goes.
inline void removeRunHome(const RunHome& home) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::error_code ec;
    std::filesystem::remove_all(home.root, ec);
}

// A session bus of the run's own, listening in the home's runtime folder and
// ended with it.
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
            execl("/usr/bin/dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", listen.c_str(),
                  print.c_str(), static_cast<char*>(nullptr));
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

// A program to start with its arguments and environment, made ready
// beforehand so starting it is no more than a fork.
class Command {
  public:
    Command(const std::string& binary, std::vector<std::string> args, std::vector<std::string> environment)
        : binary_(binary), args_(std::move(args)), environment_(std::move(environment)) {
        argv_.push_back(binary_.data());
        for (auto& a : args_)
            argv_.push_back(a.data());
        argv_.push_back(nullptr);
        for (auto& variable : environment_)
            envp_.push_back(variable.data());
        envp_.push_back(nullptr);
    }
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    // Starts it with its output dropped (the browsers' own chatter would
    // bury the figures); its process id, or -1.
    pid_t start() const {
        const pid_t child = fork();
        if (child == 0) {
            const int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, STDOUT_FILENO);
            dup2(devnull, STDERR_FILENO);
            execve(binary_.c_str(), argv_.data(), envp_.data());
            _exit(127);
        }
        return child;
    }

  private:
    std::string binary_;
    std::vector<std::string> args_;
    std::vector<std::string> environment_;
    std::vector<char*> argv_;
    std::vector<char*> envp_;
};

// Serves one page, and any resources named, on 127.0.0.1 from a thread of
// its own, so every browser is timed the same way and the server's work
// never lands on the thread it watches, and notes when the page reports its
// load event by requesting /loaded. `page` must outlive the server.
class PageServer {
  public:
    using Clock = std::chrono::steady_clock;

    // What it serves at a path besides the page: a body whole, or in
    // `pieces` written one every `interval` with chunked encoding, as a
    // streaming server writes them.
    struct Resource {
        std::string contentType;
        std::string body;
        std::vector<std::string> pieces;
        std::chrono::milliseconds interval{0};
    };

    explicit PageServer(const char* page, std::map<std::string, Resource> resources = {})
        : page_(page), resources_(std::move(resources)) {
        thread_ = std::thread([this] { run(); });
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [this] { return port_ != 0 || failed_; });
    }
    ~PageServer() {
        if (loop_)
            g_main_loop_quit(loop_);
        thread_.join();
    }
    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;

    // 0 when it could not listen.
    int port() const { return port_; }
    // The page's address.
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

    void reset() {
        std::lock_guard lock(mutex_);
        loadedAt_.reset();
    }
    // How many requests for `path` came so far.
    int hits(const std::string& path) {
        std::lock_guard lock(mutex_);
        const auto found = hits_.find(path);
        return found == hits_.end() ? 0 : found->second;
    }
    // The moment the page reported its load since the last reset, waiting no
    // longer than `limit`.
    std::optional<Clock::time_point> waitLoaded(std::chrono::seconds limit) {
        std::unique_lock lock(mutex_);
        cv_.wait_for(lock, limit, [this] { return loadedAt_.has_value(); });
        return loadedAt_;
    }

  private:
    void run() {
        GMainContext* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        GMainLoop* loop = g_main_loop_new(context, FALSE);
        SoupServer* server = soup_server_new(nullptr, nullptr);
        soup_server_add_handler(server, nullptr, &PageServer::handle, this, nullptr);
        GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
        GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
        const bool ok = soup_server_listen(server, address, static_cast<SoupServerListenOptions>(0), nullptr);
        g_object_unref(address);
        g_object_unref(loopback);
        {
            std::lock_guard lock(mutex_);
            loop_ = loop;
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
            g_main_loop_run(loop);
        soup_server_disconnect(server);
        g_object_unref(server);
        g_main_loop_unref(loop);
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }

    static void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
        auto* self = static_cast<PageServer*>(data);
        {
            std::lock_guard lock(self->mutex_);
            ++self->hits_[path];
        }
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
            soup_server_message_set_response(message, "text/html", SOUP_MEMORY_STATIC, self->page_,
                                             strlen(self->page_));
            return;
        }
        if (const auto found = self->resources_.find(path); found != self->resources_.end()) {
            const Resource& resource = found->second;
            soup_server_message_set_status(message, 200, nullptr);
            if (resource.pieces.empty()) {
                soup_server_message_set_response(message, resource.contentType.c_str(), SOUP_MEMORY_STATIC,
                                                 resource.body.data(), resource.body.size());
            } else {
                auto* headers = soup_server_message_get_response_headers(message);
                soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
                soup_message_headers_set_content_type(headers, resource.contentType.c_str(), nullptr);
                Streaming::start(message, resource);
            }
            return;
        }
        soup_server_message_set_status(message, 404, nullptr);
    }

    // A reply written a piece at a time on the server's thread; it stops
    // when the client goes away.
    struct Streaming {
        SoupServerMessage* message;
        const Resource& resource;
        std::size_t next = 0;
        GSource* timer = nullptr;

        static void start(SoupServerMessage* message, const Resource& resource) {
            auto* job = new Streaming{SOUP_SERVER_MESSAGE(g_object_ref(message)), resource};
            const auto end = +[](SoupServerMessage*, gpointer data) { static_cast<Streaming*>(data)->end(); };
            g_signal_connect(message, "finished", G_CALLBACK(end), job);
            g_signal_connect(message, "disconnected", G_CALLBACK(end), job);
            soup_server_message_pause(message);
            job->schedule();
        }
        void schedule() {
            timer = g_timeout_source_new(static_cast<guint>(resource.interval.count()));
            g_source_set_callback(timer, &Streaming::tick, this, nullptr);
            g_source_attach(timer, g_main_context_get_thread_default());
        }
        static gboolean tick(gpointer data) {
            auto* job = static_cast<Streaming*>(data);
            g_source_unref(job->timer);
            job->timer = nullptr;
            auto* body = soup_server_message_get_response_body(job->message);
            const auto& piece = job->resource.pieces[job->next++];
            soup_message_body_append(body, SOUP_MEMORY_STATIC, piece.data(), piece.size());
            if (job->next < job->resource.pieces.size())
                job->schedule();
            else
                soup_message_body_complete(body);
            soup_server_message_unpause(job->message);
            return G_SOURCE_REMOVE;
        }
        // Freed on a later turn, out of the signal that ended it.
        void end() {
            if (timer) {
                g_source_destroy(timer);
                g_source_unref(timer);
                timer = nullptr;
            }
            g_signal_handlers_disconnect_by_data(message, this);
            GSource* later = g_idle_source_new();
            g_source_set_callback(
                later,
                +[](gpointer data) {
                    auto* job = static_cast<Streaming*>(data);
                    g_object_unref(job->message);
                    delete job;
                    return G_SOURCE_REMOVE;
                },
                this, nullptr);
            g_source_attach(later, g_main_context_get_thread_default());
            g_source_unref(later);
        }
    };

    const char* page_;
    const std::map<std::string, Resource> resources_;
    std::map<std::string, int> hits_;
    std::thread thread_;
    GMainLoop* loop_ = nullptr;
    std::mutex mutex_;
    std::condition_variable cv_;
    int port_ = 0;
    bool failed_ = false;
    std::optional<Clock::time_point> loadedAt_;
};

// A server for `page`; none, the reason printed, when it could not listen.
inline std::unique_ptr<PageServer> startPageServer(const char* page,
                                                   std::map<std::string, PageServer::Resource> resources = {}) {
    auto server = std::make_unique<PageServer>(page, std::move(resources));
    if (server->port() == 0) {
        std::fprintf(stderr, "could not listen on 127.0.0.1\n");
        return nullptr;
    }
    return server;
}

}  // namespace orvo::bench
