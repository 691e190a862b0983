/*
 * Drives one libsoup request from sending to the last byte and reports it through the head, data
 * and end handlers. start() sends the message, onNetworkEvent() checks the peer, onSent() receives
 * the head, and readMore() and onRead() then alternate until the body ends. Every ending goes
 * through finish(), which acts once; callbacks that arrive later see `finished_` and only clean
 * up. Pending callbacks hold a reference of their own, so an exchange on its way ends early
 * through cancel() or its deadline, not by dropping the returned pointer.
 */
#include "platform/ModelExchange.h"

#include <libsoup/soup.h>

namespace orvo {

namespace {

using Ref = std::shared_ptr<ModelExchange>;

// Async callbacks hold the exchange alive until they have run.
gpointer hold(Ref exchange) {
    // Each hold() needs exactly one take(), which frees this heap copy. GIO runs a callback once
    // even when its operation is cancelled, so the two stay paired.
    return new Ref(std::move(exchange));
}

Ref take(gpointer data) {
    std::unique_ptr<Ref> holder(static_cast<Ref*>(data));
    return *holder;
}

// Anything that can't be shown to be loopback, such as a stream that is not a socket or a peer
// without an address, counts as not loopback.
bool isLoopback(GIOStream* connection) {
    if (!G_IS_SOCKET_CONNECTION(connection))
        return false;
    GSocketAddress* remote = g_socket_connection_get_remote_address(G_SOCKET_CONNECTION(connection), nullptr);
    if (!remote)
        return false;
    bool loopback = false;
    if (G_IS_INET_SOCKET_ADDRESS(remote))
        loopback =
            g_inet_address_get_is_loopback(g_inet_socket_address_get_address(G_INET_SOCKET_ADDRESS(remote)));
    g_object_unref(remote);
    return loopback;
}

}  // namespace

std::shared_ptr<ModelExchange> ModelExchange::start(SoupSession* session,
                                                    Request request,
                                                    Handlers handlers) {
    Ref exchange(new ModelExchange());
    exchange->request_ = std::move(request);
    exchange->handlers_ = std::move(handlers);
    exchange->session_ = SOUP_SESSION(g_object_ref(session));

    // The timers capture a weak pointer because the exchange owns its timer: a strong one would
    // form a cycle and keep the exchange from being freed.
    std::weak_ptr<ModelExchange> weak = exchange;
    exchange->message_ = soup_message_new(exchange->request_.method.c_str(), exchange->request_.url.c_str());
    if (!exchange->message_) {
        // Reported on the next turn of the loop, as every other ending is.
        exchange->deadline_ = Timer::after(std::chrono::milliseconds(0), [weak] {
            if (auto strong = weak.lock())
                strong->finish(Failure::network);
        });
        return exchange;
    }
    soup_message_add_flags(exchange->message_, SOUP_MESSAGE_NO_REDIRECT);
    if (!exchange->request_.body.empty()) {
        GBytes* body = g_bytes_new(exchange->request_.body.data(), exchange->request_.body.size());
        soup_message_set_request_body_from_bytes(exchange->message_, "application/json", body);
        g_bytes_unref(body);
    }
    // The handler gets a bare pointer, and the session may keep the message longer than the
    // exchange lives, so the destructor has to disconnect it.
    g_signal_connect(exchange->message_, "network-event", G_CALLBACK(&ModelExchange::onNetworkEvent),
                     exchange.get());
    exchange->deadline_ = Timer::after(exchange->request_.deadline, [weak] {
        if (auto strong = weak.lock())
            strong->finish(Failure::timedOut);
    });
    soup_session_send_async(session, exchange->message_, G_PRIORITY_DEFAULT, exchange->cancellable_,
                            &ModelExchange::onSent, hold(exchange));
    return exchange;
}

ModelExchange::~ModelExchange() {
    if (message_)
        g_signal_handlers_disconnect_by_data(message_, this);
    g_clear_object(&stream_);
    g_clear_object(&message_);
    g_object_unref(cancellable_);
    g_object_unref(session_);
}

// `silenced_` must be set first, since finish() would otherwise call the end handler. After an
// exchange has finished this has no further effect.
void ModelExchange::cancel() {
    silenced_ = true;
    finish(Failure::network);
}

void ModelExchange::finish(Failure failure) {
    if (finished_)
        return;
    // Set before anything else, so that a call arriving from the steps below returns at once.
    finished_ = true;
    deadline_.cancel();
    // Cancelling a message whose body is still being read makes the session
    // close its connection rather than keep it for another request, and a
    // server stops generating when its client goes away.
    g_cancellable_cancel(cancellable_);
    // A stream with a read pending refuses to close; that read's callback
    // closes it instead.
    if (!reading_)
        closeStream();
    if (silenced_ || !handlers_.end)
        return;
    // Moved to a local and the rest cleared before the call, so whatever the handlers captured is
    // released once `end` returns, even if the exchange itself lives on.
    auto end = std::move(handlers_.end);
    handlers_ = {};
    end(failure);
}

void ModelExchange::closeStream() {
    if (stream_ && !g_input_stream_is_closed(stream_))
        g_input_stream_close(stream_, nullptr, nullptr);
}

void ModelExchange::onNetworkEvent(SoupMessage*,
                                   GSocketClientEvent event,
                                   GIOStream* connection,
                                   gpointer self) {
    // The peer is checked once it is connected and before a byte of the
    // request is written, whatever the name or address resolved to.
    if (event != G_SOCKET_CLIENT_CONNECTED)
        return;
    auto* exchange = static_cast<ModelExchange*>(self);
    if (isLoopback(connection))
        return;
    // Recorded before the cancellation, which reaches onSent() as an ordinary error; this flag is
    // what lets it report `notLoopback`.
    exchange->peerRefused_ = true;
    if (G_IS_SOCKET_CONNECTION(connection))
        g_socket_shutdown(g_socket_connection_get_socket(G_SOCKET_CONNECTION(connection)), TRUE, TRUE,
                          nullptr);
    g_cancellable_cancel(exchange->cancellable_);
}

void ModelExchange::onSent(GObject* source, GAsyncResult* result, gpointer data) {
    Ref self = take(data);
    GError* error = nullptr;
    GInputStream* stream = soup_session_send_finish(SOUP_SESSION(source), result, &error);
    // The exchange was cancelled or timed out while sending. Its end is already settled, so a
    // stream that still arrived is just released.
    if (self->finished_) {
        g_clear_object(&stream);
        g_clear_error(&error);
        return;
    }
    if (!stream) {
        Failure failure = Failure::network;
        if (self->peerRefused_)
            failure = Failure::notLoopback;
        else if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED))
            failure = Failure::refused;
        g_clear_error(&error);
        self->finish(failure);
        return;
    }
    // The exchange now owns the stream and releases it in its destructor.
    self->stream_ = stream;
    const int status = static_cast<int>(soup_message_get_status(self->message_));
    auto* headers = soup_message_get_response_headers(self->message_);
    const char* type = soup_message_headers_get_content_type(headers, nullptr);
    const goffset declared = soup_message_headers_get_content_length(headers);
    // Rejects a reply by its declared length before reading any of it. A reply without a length
    // gives 0 here and is caught by the count in onRead().
    if (declared > 0 && static_cast<std::size_t>(declared) > self->request_.maxBytes) {
        self->finish(Failure::tooLarge);
        return;
    }
    if (self->handlers_.head)
        self->handlers_.head(status, type ? type : "");
    // The head handler may have cancelled the exchange.
    if (!self->finished_)
        self->readMore();
}

void ModelExchange::readMore() {
    // Tells finish() that a read is pending, so that it leaves closing the stream to onRead().
    reading_ = true;
    g_input_stream_read_bytes_async(stream_, 16 * 1024, G_PRIORITY_DEFAULT, cancellable_,
                                    &ModelExchange::onRead, hold(shared_from_this()));
}

void ModelExchange::onRead(GObject* source, GAsyncResult* result, gpointer data) {
    Ref self = take(data);
    GError* error = nullptr;
    GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
    g_clear_error(&error);
    // Cleared before any call to finish(), which can then close the stream itself.
    self->reading_ = false;
    if (self->finished_) {
        if (bytes)
            g_bytes_unref(bytes);
        self->closeStream();
        return;
    }
    if (!bytes) {
        self->finish(Failure::network);
        return;
    }
    gsize size = 0;
    const auto* piece = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // An empty result without an error is the end of the stream, the normal way for a body to
    // finish.
    if (size == 0) {
        g_bytes_unref(bytes);
        self->finish(Failure::none);
        return;
    }
    self->received_ += size;
    // Counts what has really arrived. With the default cap, 1,048,576 bytes in total pass and one
    // more fails, and the piece that crosses the cap is not handed over.
    if (self->received_ > self->request_.maxBytes) {
        g_bytes_unref(bytes);
        self->finish(Failure::tooLarge);
        return;
    }
    // The view points into `bytes`, which is released right after, so a handler must copy what it
    // wants to keep. Without a data handler the body is read to its end and dropped.
    const bool more = !self->handlers_.data || self->handlers_.data(std::string_view(piece, size));
    g_bytes_unref(bytes);
    if (self->finished_)
        return;
    // The handler has all it wants, so this counts as success, and finish() closes the stream with
    // the rest unread.
    if (!more) {
        self->finish(Failure::none);
        return;
    }
    self->readMore();
}

}  // namespace orvo
