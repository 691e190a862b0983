#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <gio/gio.h>

#include "platform/MainLoop.h"

typedef struct _SoupSession SoupSession;
typedef struct _SoupMessage SoupMessage;

namespace orvo {

// One HTTP exchange with the local model server: the request goes out only
// once the connection's peer is known to be on loopback; the reply's body is
// handed over piece by piece as it arrives, within a deadline for the whole
// exchange and a cap on the bytes read. Cancelling it closes the connection.
class ModelExchange : public std::enable_shared_from_this<ModelExchange> {
  public:
    enum class Failure { none, refused, network, timedOut, tooLarge, notLoopback };

    struct Request {
        std::string method = "GET";
        std::string url;
        std::string body;  // sent as application/json when not empty
        std::chrono::milliseconds deadline{5'000};
        std::size_t maxBytes = 1024 * 1024;
    };

    struct Handlers {
        // The status line and media type arrived.
        std::function<void(int status, const std::string& contentType)> head;
        // A piece of the body; returning false ends the exchange as done.
        std::function<bool(std::string_view piece)> data;
        // The end: the body was read whole (none) or the exchange failed.
        std::function<void(Failure)> end;
    };

    static std::shared_ptr<ModelExchange> start(SoupSession* session, Request request, Handlers handlers);
    ~ModelExchange();
    ModelExchange(const ModelExchange&) = delete;
    ModelExchange& operator=(const ModelExchange&) = delete;

    // Stops the exchange and closes its connection; no handler runs after it.
    void cancel();
    bool isFinished() const { return finished_; }

  private:
    ModelExchange() = default;
    void finish(Failure failure);
    void readMore();
    void closeStream();
    static void onNetworkEvent(SoupMessage*, GSocketClientEvent event, GIOStream* connection, gpointer self);
    static void onSent(GObject* source, GAsyncResult* result, gpointer data);
    static void onRead(GObject* source, GAsyncResult* result, gpointer data);

    Request request_;
    Handlers handlers_;
    SoupSession* session_ = nullptr;
    SoupMessage* message_ = nullptr;
    GInputStream* stream_ = nullptr;
    GCancellable* cancellable_ = g_cancellable_new();
    Timer deadline_;
    std::size_t received_ = 0;
    bool finished_ = false;
    bool silenced_ = false;
    bool peerRefused_ = false;
    bool reading_ = false;
};

}  // namespace orvo
