/*
 * Asks the candidate servers in turn for their models and sends chat calls to the one that listed
 * a model. A probe is a chain: probeCandidate() queries one server, its end handler either
 * finishes or moves on to the next index, and finishProbe() stores the outcome in `availability_`,
 * `base_` and `modelId_`. respond() reads `base_` and `modelId_` at the moment it is called, so a
 * probe must have found a model before it, or the call ends with a failure. The handlers of one
 * exchange share a heap-allocated state; those of a probe also use the model itself, those of a
 * chat call do not.
 */
#include "platform/LocalModel.h"

#include <cstdlib>

#include <libsoup/soup.h>
#include <nlohmann/json.hpp>

#include "platform/ChatReply.h"
#include "platform/ModelExchange.h"
#include "platform/SharedInstance.h"

namespace orvo {

namespace {

using Failure = ModelExchange::Failure;

// A chat call can still end as `refused` when the server stopped after the probe, so that case
// shares the text for a lost connection.
std::string describe(Failure failure) {
    switch (failure) {
        case Failure::timedOut:
            return "The model on this computer took too long to answer.";
        case Failure::tooLarge:
            return "The model's reply was too long.";
        case Failure::notLoopback:
            return "Tavvi only uses a model server on this computer.";
        case Failure::none:
        case Failure::refused:
        case Failure::network:
            break;
    }
    return "The connection to the model server on this computer was lost.";
}

}  // namespace

std::optional<std::string> LocalModel::loopbackBase(std::string_view url) {
    GUri* uri = g_uri_parse(std::string(url).c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri)
        return std::nullopt;
    std::optional<std::string> base;
    const char* scheme = g_uri_get_scheme(uri);
    const char* host = g_uri_get_host(uri);
    const bool web =
        scheme && (g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0);
    // A name such as "localhost" is refused too: only an address literal says
    // for certain where the connection goes.
    GInetAddress* address = host ? g_inet_address_new_from_string(host) : nullptr;
    // Callers append paths such as "/v1/models" to the result as plain text, which a query or
    // fragment at its end would swallow.
    if (web && address && g_inet_address_get_is_loopback(address) && !g_uri_get_userinfo(uri) &&
        !g_uri_get_query(uri) && !g_uri_get_fragment(uri)) {
        std::string path = g_uri_get_path(uri);
        while (!path.empty() && path.back() == '/')
            path.pop_back();
        if (path.size() >= 3 && path.compare(path.size() - 3, 3, "/v1") == 0)
            path.resize(path.size() - 3);
        // GLib hands out an IPv6 host without its brackets and puts them back when it writes the
        // URI, so "::1" comes out as "[::1]". A port of -1 means that none was given and is left
        // out again.
        GUri* rebuilt = g_uri_build(G_URI_FLAGS_NONE, scheme, nullptr, host, g_uri_get_port(uri),
                                    path.c_str(), nullptr, nullptr);
        char* text = g_uri_to_string(rebuilt);
        base = text;
        g_free(text);
        g_uri_unref(rebuilt);
    }
    if (address)
        g_object_unref(address);
    g_uri_unref(uri);
    return base;
}

// Parsing runs with exceptions off, so bad JSON comes back as a discarded value. A "data" of null
// counts as an empty list: {"data":null} and {"data":[]} both give an empty string. An entry whose
// id is itself empty gives none, which keeps the empty string free to mean "no models".
std::optional<std::string> LocalModel::firstModel(std::string_view body) {
    auto json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    auto data = json.find("data");
    if (data == json.end())
        return std::nullopt;
    if (data->is_null())
        return std::string();
    if (!data->is_array())
        return std::nullopt;
    if (data->empty())
        return std::string();
    const auto& first = (*data)[0];
    if (!first.is_object())
        return std::nullopt;
    auto id = first.find("id");
    if (id == first.end() || !id->is_string() || id->get_ref<const std::string&>().empty())
        return std::nullopt;
    return id->get<std::string>();
}

// A variable that is set but empty counts as unset. A refused override leaves the candidates empty
// instead of falling back to the default addresses, and `refusedOverride` then keeps every probe
// from starting.
LocalModel::Config LocalModel::standardConfig() {
    Config config;
    const char* chosen = std::getenv(overrideVariable);
    if (chosen && *chosen) {
        if (auto base = loopbackBase(chosen))
            config.candidates = {*base};
        else
            config.refusedOverride = true;
        return config;
    }
    config.candidates = {ollamaURL, llamaServerURL};
    return config;
}

LocalModel& LocalModel::shared() {
    // Kept at exit: its session must not be torn down after the libraries
    // it runs on.
    static SharedInstance<LocalModel> model([] { return std::make_unique<LocalModel>(standardConfig()); },
                                            AtExit::keep);
    return model.get();
}

LocalModel::LocalModel(Config config) : config_(std::move(config)) {
    // A session of its own: no proxy whatever the system or the environment
    // configures (a proxy would see every page sent to the model), no cookie
    // jar, no cache, and no time-out of its own, since every exchange carries
    // its deadline.
    session_ = SOUP_SESSION(g_object_new(SOUP_TYPE_SESSION, "proxy-resolver", nullptr, "timeout", 0u,
                                         "idle-timeout", 30u, nullptr));
    soup_session_set_proxy_resolver(session_, nullptr);
    if (config_.refusedOverride)
        availability_ = Availability::notLoopback;
}

// The probe's end handler captures `this`, so the probe has to be silenced before the members go.
// Chat calls may outlive the model: their handlers capture no part of it, and each exchange holds
// its own reference to the session.
LocalModel::~LocalModel() {
    if (probeExchange_)
        probeExchange_->cancel();
    g_object_unref(session_);
}

// The age counts from the end of the last probe: with the default of 1,000 ms, a read 800 ms after
// it starts nothing and one after 1,200 ms starts a probe. With candidates to ask, that probe
// answers on a later turn of the loop, so this read still returns the earlier value.
LocalModel::Availability LocalModel::availability() {
    if (config_.refusedOverride)
        return availability_;
    const bool stale = !probedAt_ || std::chrono::steady_clock::now() - *probedAt_ > config_.probeAge;
    if (stale)
        probe();
    return availability_;
}

// An exchange is already marked finished while its end handler runs, but that handler starts the
// next candidate before it returns, so the main loop sees no gap between two candidates.
bool LocalModel::isProbing() const {
    return probeExchange_ && !probeExchange_->isFinished();
}

void LocalModel::probe() {
    if (config_.refusedOverride || isProbing())
        return;
    firstAnswer_.reset();
    probeCandidate(0);
}

void LocalModel::probeCandidate(std::size_t index) {
    if (index >= config_.candidates.size()) {
        // Past the last candidate, the earliest answer kept in `firstAnswer_` decides. It is empty
        // only when no candidate gave one, which is reported as `notRunning`.
        finishProbe(firstAnswer_.value_or(ProbeAnswer{Availability::notRunning, {}, {}}));
        return;
    }
    struct State {
        int status = 0;
        std::string body;
    };
    // Shared by the three handlers and freed with the last of them.
    auto state = std::make_shared<State>();
    const std::string base = config_.candidates[index];
    ModelExchange::Request request;
    request.url = base + "/v1/models";
    request.deadline = config_.probeDeadline;
    request.maxBytes = config_.maxReplyBytes;
    ModelExchange::Handlers handlers;
    handlers.head = [state](int status, const std::string&) { state->status = status; };
    handlers.data = [state](std::string_view piece) {
        state->body.append(piece);
        return true;
    };
    // The model keeps the exchange and cancels it when it goes, so `this`
    // outlives every handler that runs.
    handlers.end = [this, state, base, index](Failure failure) {
        // Starts as `other`, which stays for time-outs, lost connections, unexpected statuses and
        // model lists that can't be read.
        ProbeAnswer answer{Availability::other, base, {}};
        // A refusal means nothing listens there, so it is not kept as an answer. If the first
        // candidate refuses and the second replies 503, the probe ends as `loading`; if both
        // refuse, it ends as `notRunning`.
        if (failure == Failure::refused) {
            probeCandidate(index + 1);
            return;
        }
        if (failure == Failure::none && state->status == 200) {
            if (auto model = firstModel(state->body)) {
                answer.availability = model->empty() ? Availability::noModel : Availability::available;
                answer.modelId = *model;
            }
        } else if (failure == Failure::none && state->status == 503) {
            answer.availability = Availability::loading;
        }
        if (answer.availability == Availability::available) {
            finishProbe(std::move(answer));
            return;
        }
        // A later candidate with a model wins over an earlier answer without
        // one; otherwise the first server that answered at all decides.
        if (!firstAnswer_)
            firstAnswer_ = std::move(answer);
        probeCandidate(index + 1);
    };
    // When this runs inside the previous candidate's end handler, the assignment drops the model's
    // reference to that exchange. The callback that called the handler still holds one, so the
    // exchange lives until it returns.
    probeExchange_ = ModelExchange::start(session_, std::move(request), std::move(handlers));
}

// Takes its answer by value because it clears `firstAnswer_`, where the answer may have come from.
// The time and the results are stored before the signal goes out, so a listener that calls
// availability() reads the new state.
void LocalModel::finishProbe(ProbeAnswer answer) {
    probedAt_ = std::chrono::steady_clock::now();
    firstAnswer_.reset();
    const bool changed =
        answer.availability != availability_ || answer.base != base_ || answer.modelId != modelId_;
    availability_ = answer.availability;
    // Kept only for an available server: respond() takes an empty `base_` to mean that there is no
    // model to call.
    base_ = answer.availability == Availability::available ? std::move(answer.base) : std::string();
    modelId_ = std::move(answer.modelId);
    if (changed)
        changed_.emit();
}

// Dropping the pointer would not be enough, since the exchange's pending callbacks hold it alive.
// An empty or moved-from handle has no job, and the reset makes a second cancel do nothing.
template <>
void JobHandle<ModelExchange>::cancel() {
    if (!job_)
        return;
    job_->cancel();
    job_.reset();
}

// Already false while the completion runs, because the exchange is marked finished before its end
// handler is called.
template <>
bool JobHandle<ModelExchange>::isRunning() const {
    return job_ && !job_->isFinished();
}

// The model id and base URL are copied into the request here, so a probe that finishes later does
// not affect a running call.
LocalModel::Call LocalModel::respond(const std::string& prompt,
                                     const std::string& instructions,
                                     std::function<void(Reply)> done) {
    // Strings that are not UTF-8 are sent with U+FFFD in place of the bad
    // bytes rather than failing the call.
    nlohmann::json body = {
        {"model", modelId_},
        {"messages", nlohmann::json::array({{{"role", "system"}, {"content", instructions}},
                                            {{"role", "user"}, {"content", prompt}}})},
        {"stream", true},
    };
    ModelExchange::Request request;
    request.method = "POST";
    // With no known server the URL stays empty. The exchange can't build a message from it and
    // fails on a later turn of the loop, so `done` is not called from inside respond().
    request.url = base_.empty() ? std::string() : base_ + "/v1/chat/completions";
    request.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    request.deadline = config_.deadline;
    request.maxBytes = config_.maxReplyBytes;

    struct State {
        int status = 0;
        std::optional<ChatReply> reply;
        std::string errorBody;
    };
    auto state = std::make_shared<State>();
    const bool known = !base_.empty();
    ModelExchange::Handlers handlers;
    handlers.head = [state](int status, const std::string& contentType) {
        state->status = status;
        // The reply parser is made here because the media type decides its argument: true for
        // anything but exactly "application/json", a missing type included. The head arrives
        // before any data, so the data handler finds it in place.
        state->reply.emplace(contentType != "application/json");
    };
    // A status other than 200 carries an error message, not a reply, so its body is collected
    // apart. When feed() returns false, the exchange ends as done, and the end handler then judges
    // what the parser holds.
    handlers.data = [state](std::string_view piece) {
        if (state->status != 200) {
            state->errorBody.append(piece);
            return true;
        }
        return state->reply->feed(piece);
    };
    // The checks run from the outside in: no known server, a failed exchange, an error status,
    // then the reply itself. The first comes before the exchange's own failure because the empty
    // URL would otherwise be reported as a lost connection.
    handlers.end = [state, known, done = std::move(done)](Failure failure) {
        Reply result;
        if (!known) {
            result.failure = "The model on this computer isn't available right now.";
        } else if (failure != Failure::none) {
            result.failure = describe(failure);
        } else if (state->status != 200) {
            auto message = ChatReply::errorMessage(state->errorBody);
            result.failure = message && !message->empty() ? *message
                                                          : "The model server answered with status " +
                                                                std::to_string(state->status) + ".";
        } else {
            // Reached only with status 200 after the head has run, so `reply` is set. An error
            // reported by the server wins over text that already arrived, and a reply that is
            // neither complete nor malformed is described as a lost connection.
            state->reply->end();
            if (state->reply->error())
                result.failure = state->reply->error()->empty() ? "The model server reported an error."
                                                                : *state->reply->error();
            else if (state->reply->isComplete())
                result.text = state->reply->text();
            else if (state->reply->isMalformed())
                result.failure = "The model server sent a reply Tavvi can't read.";
            else
                result.failure = describe(Failure::network);
        }
        if (done)
            done(std::move(result));
    };
    return Call(ModelExchange::start(session_, std::move(request), std::move(handlers)));
}

}  // namespace orvo
