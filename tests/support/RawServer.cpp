/*
 * Accepts loopback connections and answers each with fixed bytes, through a chain of asynchronous
 * GIO calls run by the main loop. onIncoming makes an Exchange for the connection, which reads
 * until the blank line that ends the request head, records the request line, writes the reply and
 * closes. The reply and the recorded lines sit in a block shared by the server and its exchanges,
 * so an exchange can still wind down after the server is gone.
 */
#include "support/RawServer.h"

#include <stdexcept>

namespace orvo::test {

namespace {

// One connection, from its first byte read to its close; it owns itself
// and goes when the connection is closed or the server cancels it.
struct Exchange {
    // Keeps the shared block alive, since reply and lines point into it and a callback may run
    // after the server's destructor.
    std::shared_ptr<void> keep;
    std::string* reply = nullptr;
    std::vector<std::string>* lines = nullptr;
    GSocketConnection* connection = nullptr;
    GCancellable* cancellable = nullptr;
    std::string head;
    char buffer[4096];

    ~Exchange() {
        g_object_unref(connection);
        g_object_unref(cancellable);
    }

    void read() {
        g_input_stream_read_async(g_io_stream_get_input_stream(G_IO_STREAM(connection)), buffer, sizeof buffer,
                                  G_PRIORITY_DEFAULT, cancellable, &Exchange::onRead, this);
    }

    static void onRead(GObject* stream, GAsyncResult* result, gpointer data) {
        auto* self = static_cast<Exchange*>(data);
        const gssize count = g_input_stream_read_finish(G_INPUT_STREAM(stream), result, nullptr);
        // Zero means the client closed before sending a whole head, a negative count an error or
        // the server's cancel. Either way nothing is recorded or answered.
        if (count <= 0) {
            delete self;
            return;
        }
        self->head.append(self->buffer, static_cast<std::size_t>(count));
        // The whole head is searched, not just the new bytes, because the blank line can be split
        // between reads: one may end in "\r\n\r" and the next begin with "\n".
        if (self->head.find("\r\n\r\n") == std::string::npos) {
            self->read();
            return;
        }
        self->lines->push_back(self->head.substr(0, self->head.find("\r\n")));
        g_output_stream_write_all_async(g_io_stream_get_output_stream(G_IO_STREAM(self->connection)),
                                        self->reply->data(), self->reply->size(), G_PRIORITY_DEFAULT,
                                        self->cancellable, &Exchange::onWritten, self);
    }

    static void onWritten(GObject* stream, GAsyncResult* result, gpointer data) {
        auto* self = static_cast<Exchange*>(data);
        g_output_stream_write_all_finish(G_OUTPUT_STREAM(stream), result, nullptr, nullptr);
        // The write's result is ignored and the close gets no cancellable, so a failed or
        // cancelled write still leads to onClosed, which deletes the exchange.
        g_io_stream_close_async(G_IO_STREAM(self->connection), G_PRIORITY_DEFAULT, nullptr, &Exchange::onClosed,
                                self);
    }

    static void onClosed(GObject* stream, GAsyncResult* result, gpointer data) {
        g_io_stream_close_finish(G_IO_STREAM(stream), result, nullptr);
        delete static_cast<Exchange*>(data);
    }
};

}  // namespace

RawServer::RawServer(std::string reply)
    : shared_(std::make_shared<Shared>(Shared{std::move(reply), {}})),
      service_(g_socket_service_new()),
      cancellable_(g_cancellable_new()) {
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    // Port 0 lets the kernel pick a free port; the one it chose is read back from bound below.
    GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
    GSocketAddress* bound = nullptr;
    const bool listening = g_socket_listener_add_address(G_SOCKET_LISTENER(service_), address,
                                                         G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr,
                                                         &bound, nullptr);
    g_object_unref(address);
    g_object_unref(loopback);
    if (!listening)
        throw std::runtime_error("no loopback port to listen on");
    port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
    g_object_unref(bound);
    g_signal_connect(service_, "incoming", G_CALLBACK(&RawServer::onIncoming), this);
    g_socket_service_start(service_);
}

RawServer::~RawServer() {
    // Pending reads and writes now complete with an error, and their callbacks, run later by the
    // main loop, free the exchanges.
    g_cancellable_cancel(cancellable_);
    g_socket_service_stop(service_);
    g_socket_listener_close(G_SOCKET_LISTENER(service_));
    g_signal_handlers_disconnect_by_data(service_, this);
    g_object_unref(service_);
    g_object_unref(cancellable_);
}

std::string RawServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

gboolean RawServer::onIncoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer self) {
    auto* server = static_cast<RawServer*>(self);
    auto* exchange = new Exchange;
    exchange->keep = server->shared_;
    exchange->reply = &server->shared_->reply;
    exchange->lines = &server->shared_->lines;
    exchange->connection = G_SOCKET_CONNECTION(g_object_ref(connection));
    exchange->cancellable = G_CANCELLABLE(g_object_ref(server->cancellable_));
    exchange->read();
    return TRUE;
}

}  // namespace orvo::test
