#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sigc++/sigc++.h>

#include "platform/JobHandle.h"

typedef struct _SoupSession SoupSession;

namespace orvo {

class ModelExchange;

// A language-model server running on this computer, spoken to over the
// OpenAI-compatible chat API that Ollama and llama.cpp's server offer. Only
// loopback servers are ever contacted, through an HTTP session of its own
// that uses no proxy, follows no redirects and drops a connection whose peer
// is not on loopback, so nothing sent to the model leaves the machine.
// Everything runs on the main loop.
class LocalModel {
  public:
    enum class Availability {
        unknown,      // no probe has answered yet
        available,    // a server answered with at least one model
        notRunning,   // every candidate refused the connection
        noModel,      // a server answered with an empty model list
        loading,      // a server answered that its model is still loading
        notLoopback,  // the configured server is not on this computer
        other,        // anything else, a time-out included
    };

    struct Config {
        // Base URLs ("http://127.0.0.1:11434"), tried in order.
        std::vector<std::string> candidates;
        // The configured server was refused for not being a loopback address.
        bool refusedOverride = false;
        // Deadline of a whole chat call, from sending to the last byte.
        std::chrono::milliseconds deadline{180'000};
        std::chrono::milliseconds probeDeadline{5'000};
        // A probe older than this is repeated on the next read.
        std::chrono::milliseconds probeAge{1'000};
        std::size_t maxReplyBytes = 1024 * 1024;
    };

    // Names another base URL; accepted only with a loopback address literal
    // as its host.
    static constexpr const char* overrideVariable = "ORVO_MODEL_URL";
    static constexpr const char* ollamaURL = "http://127.0.0.1:11434";
    static constexpr const char* llamaServerURL = "http://127.0.0.1:8080";

    // The candidates from the environment: the override alone when it is
    // set, else Ollama's and llama.cpp's default addresses.
    static Config standardConfig();
    // The base URL with a trailing "/" or "/v1" removed, when its scheme is
    // http or https and its host a loopback address literal.
    static std::optional<std::string> loopbackBase(std::string_view url);
    // The first model id of a /v1/models answer; an empty string for an empty
    // list; none for anything that is not such an answer.
    static std::optional<std::string> firstModel(std::string_view body);

    // The process's client, made with standardConfig() on first use.
    static LocalModel& shared();

    explicit LocalModel(Config config);
    ~LocalModel();
    LocalModel(const LocalModel&) = delete;
    LocalModel& operator=(const LocalModel&) = delete;

    // The last probe's answer, at once; a new probe starts when there is
    // none yet or the last one finished longer ago than `probeAge`.
    Availability availability();
    // Starts a probe unless one is running.
    void probe();
    bool isProbing() const;
    // The first model the available server listed.
    const std::string& modelId() const { return modelId_; }
    // Emitted when a probe's answer differs from the one before.
    sigc::signal<void()>& signalChanged() { return changed_; }

    struct Reply {
        std::optional<std::string> text;  // the joined reply, or none on failure
        std::string failure;              // a description for the user
    };

    // One chat call. Destroying or cancelling it closes its connection, which
    // stops the generation on the server, and its completion never runs.
    using Call = JobHandle<ModelExchange>;

    // Sends the prompt with the instructions as the system message to the
    // model of the last successful probe and streams the reply; `done` gets
    // the joined text, or a failure, on a later turn of the main loop.
    [[nodiscard]] Call respond(const std::string& prompt,
                               const std::string& instructions,
                               std::function<void(Reply)> done);

  private:
    struct ProbeAnswer {
        Availability availability = Availability::other;
        std::string base;
        std::string modelId;
    };
    void probeCandidate(std::size_t index);
    void finishProbe(ProbeAnswer answer);

    Config config_;
    SoupSession* session_ = nullptr;
    Availability availability_ = Availability::unknown;
    std::string base_;
    std::string modelId_;
    std::optional<ProbeAnswer> firstAnswer_;
    std::shared_ptr<ModelExchange> probeExchange_;
    std::optional<std::chrono::steady_clock::time_point> probedAt_;
    sigc::signal<void()> changed_;
};

template <>
void JobHandle<ModelExchange>::cancel();
template <>
bool JobHandle<ModelExchange>::isRunning() const;

}  // namespace orvo
