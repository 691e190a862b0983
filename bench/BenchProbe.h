#pragma once

// How long a running application's UI thread goes without answering: a
// thread of the benchmark's own asks, over a connection of its own to the
// application's session bus, for the list of the application's actions
// (org.gtk.Actions.List on its object path), which GApplication answers on
// its main loop, every `interval`; the time each call took to come back is
// the pause it met. The bus's Peer.Ping would not do: GDBus answers it on
// its worker thread, so it comes back through any freeze.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gio/gio.h>
#include <sys/types.h>

namespace orvo::bench {

class ActionsProbe {
  public:
    using Clock = std::chrono::steady_clock;

    struct Figures {
        int probes = 0;     // calls answered
        int unanswered = 0;  // calls that came back with an error
        double longest = 0;  // milliseconds
        double p99 = 0;
        double median = 0;
        int over50 = 0;  // answers that took longer than 50 ms
        // The processor time the UI thread spent during the longest call:
        // near the pause when the thread worked through it, far under it
        // when the thread waited or other processes held the processors.
        double longestWork = 0;
    };

    // `address` is the bus's; `name` the application's id, whose object path
    // is the id with its dots as slashes.
    ActionsProbe(std::string address, std::string name, std::chrono::milliseconds interval)
        : address_(std::move(address)), name_(std::move(name)), interval_(interval) {
        path_ = "/" + name_;
        std::replace(path_.begin(), path_.end(), '.', '/');
        thread_ = std::thread([this] { run(); });
    }
    // A call still waiting is given up: the application's loop may no
    // longer be turning to answer it.
    ~ActionsProbe() {
        stop_ = true;
        g_cancellable_cancel(cancel_);
        thread_.join();
        g_object_unref(cancel_);
    }
    ActionsProbe(const ActionsProbe&) = delete;
    ActionsProbe& operator=(const ActionsProbe&) = delete;

    // Reads the processor time of the main thread of `pid` (the application's
    // UI thread) around each call.
    void watchProcess(pid_t pid) {
        std::lock_guard lock(mutex_);
        pid_ = pid;
    }

    // Whether the application has answered a call yet.
    bool answering() {
        std::lock_guard lock(mutex_);
        return answered_;
    }
    // The same, waiting no longer than `limit`, for an application in
    // another process.
    bool waitAnswering(std::chrono::milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        while (!answering() && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return answering();
    }

    // Forgets the answers so far: what is measured starts now. A call in
    // flight still counts, since its pause goes on into what follows.
    void restart() {
        std::lock_guard lock(mutex_);
        latencies_.clear();
        works_.clear();
        unanswered_ = 0;
    }

    // The answers since the last restart().
    Figures figures() {
        std::vector<double> latencies;
        Figures out;
        {
            std::lock_guard lock(mutex_);
            latencies = latencies_;
            out.unanswered = unanswered_;
            if (!latencies_.empty())
                out.longestWork =
                    works_[static_cast<std::size_t>(std::max_element(latencies_.begin(), latencies_.end()) -
                                                    latencies_.begin())];
        }
        // A call still waiting is a pause already as long as its wait.
        if (const double waiting = inFlight(); waiting > 0) {
            if (latencies.empty() || waiting > *std::max_element(latencies.begin(), latencies.end()))
                out.longestWork = -1;
            latencies.push_back(waiting);
        }
        out.probes = static_cast<int>(latencies.size());
        if (latencies.empty())
            return out;
        std::sort(latencies.begin(), latencies.end());
        const auto at = [&](double share) {
            const auto index = static_cast<std::size_t>(std::ceil(share * static_cast<double>(latencies.size()))) - 1;
            return latencies[std::min(index, latencies.size() - 1)];
        };
        out.longest = latencies.back();
        out.p99 = at(0.99);
        out.median = at(0.5);
        out.over50 = static_cast<int>(std::count_if(latencies.begin(), latencies.end(), [](double l) { return l > 50; }));
        return out;
    }

    static void print(const char* what, const Figures& f, double goal) {
        std::printf("%-40s longest %7.1f ms [%6.1f]  99th %6.1f ms  median %5.1f ms  over 50 ms %3d  probes %4d%s  %s\n",
                    what, f.longest, f.longestWork, f.p99, f.median, f.over50, f.probes,
                    f.unanswered ? "  (some unanswered)" : "", f.longest <= goal ? "met" : "MISSED");
    }

  private:
    // The main thread's time on a processor so far, in milliseconds, from
    // the scheduler's figures; 0 when unknown.
    static double threadTime(pid_t pid) {
        if (pid <= 0)
            return 0;
        const std::string path = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/schedstat";
        unsigned long long nanoseconds = 0;
        if (FILE* file = std::fopen(path.c_str(), "r")) {
            if (std::fscanf(file, "%llu", &nanoseconds) != 1)
                nanoseconds = 0;
            std::fclose(file);
        }
        return static_cast<double>(nanoseconds) / 1e6;
    }

    double inFlight() {
        std::lock_guard lock(mutex_);
        if (!sentAt_)
            return 0;
        return std::chrono::duration<double, std::milli>(Clock::now() - *sentAt_).count();
    }

    void run() {
        GMainContext* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        GError* error = nullptr;
        GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
            address_.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        if (!connection) {
            std::fprintf(stderr, "could not reach the bus: %s\n", error ? error->message : "?");
            g_clear_error(&error);
        }
        while (connection && !stop_) {
            const auto sent = Clock::now();
            pid_t pid = 0;
            {
                std::lock_guard lock(mutex_);
                sentAt_ = sent;
                pid = pid_;
            }
            const double workBefore = threadTime(pid);
            GVariant* reply = g_dbus_connection_call_sync(connection, name_.c_str(), path_.c_str(),
                                                          "org.gtk.Actions", "List", nullptr,
                                                          G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE,
                                                          600'000, cancel_, &error);
            const double took = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
            const double work = threadTime(pid) - workBefore;
            {
                std::lock_guard lock(mutex_);
                sentAt_.reset();
                if (reply) {
                    answered_ = true;
                    latencies_.push_back(took);
                    works_.push_back(work);
                } else if (answered_) {
                    ++unanswered_;
                }
            }
            if (reply)
                g_variant_unref(reply);
            g_clear_error(&error);
            // The next call a whole interval after this one was sent; at
            // once after a pause longer than that.
            const auto next = sent + interval_;
            while (!stop_ && Clock::now() < next)
                std::this_thread::sleep_for(std::min<Clock::duration>(next - Clock::now(), std::chrono::milliseconds(10)));
        }
        if (connection) {
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
            g_object_unref(connection);
        }
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }

    const std::string address_;
    const std::string name_;
    std::string path_;
    const std::chrono::milliseconds interval_;
    std::atomic<bool> stop_ = false;
    GCancellable* cancel_ = g_cancellable_new();
    std::mutex mutex_;
    bool answered_ = false;
    std::vector<double> latencies_;
    std::vector<double> works_;
    int unanswered_ = 0;
    pid_t pid_ = 0;
    std::optional<Clock::time_point> sentAt_;
    std::thread thread_;
};

}  // namespace orvo::bench
