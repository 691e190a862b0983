/*
 * Runs an HTTP server on a loopback port for tests, answering from a table of handlers keyed by
 * path and recording what was asked. A request passes through onRequest, which notes it and calls
 * the route's handler; that handler fills in the whole reply at once or hands the message to a
 * StreamJob, which feeds it out piece by piece on a timer. Jobs report back through two lists of
 * paths, one for pieces handed over and one for replies cut short, which the tests count. All of
 * it runs in main loop callbacks, so nothing moves on unless the test turns the loop.
 */
#include "support/TestServer.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "platform/MainLoop.h"

namespace orvo::test {

namespace {

// One streamed reply in progress. It holds the message until the reply is
// written whole or the client has gone.
struct StreamJob {
    SoupServerMessage* message = nullptr;
    TestServer::Stream stream;
    // Index of the next piece to send, and so also the number of pieces already handed over; end()
    // relies on that second meaning.
    std::size_t next = 0;
    guint timer = 0;
    bool written = false;
    bool over = false;
    std::string path;
    // Weak, because a job is freed from an idle callback and may outlive the server that owns the
    // lists; once they are gone, lock() gives null and the job records nothing.
    std::weak_ptr<std::vector<std::string>> dropped;
    std::weak_ptr<std::vector<std::string>> pieces;

    static void start(SoupServerMessage* message,
                      TestServer::Stream stream,
                      std::string path,
                      std::weak_ptr<std::vector<std::string>> dropped,
                      std::weak_ptr<std::vector<std::string>> pieces) {
        auto* job = new StreamJob();
        job->message = SOUP_SERVER_MESSAGE(g_object_ref(message));
        job->stream = std::move(stream);
        job->path = std::move(path);
        job->dropped = std::move(dropped);
        job->pieces = std::move(pieces);
        soup_server_message_set_status(message, static_cast<guint>(job->stream.status), nullptr);
        auto* headers = soup_server_message_get_response_headers(message);
        // Chunked, since the reply goes out before its total length is settled, and a held one has
        // no length at all.
        soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
        soup_message_headers_set_content_type(headers, job->stream.contentType.c_str(), nullptr);
        g_signal_connect(message, "wrote-body", G_CALLBACK(+[](SoupServerMessage*, gpointer data) {
                             static_cast<StreamJob*>(data)->written = true;
                         }),
                         job);
        g_signal_connect(message, "finished", G_CALLBACK(+[](SoupServerMessage*, gpointer data) {
                             static_cast<StreamJob*>(data)->end();
                         }),
                         job);
        g_signal_connect(message, "disconnected", G_CALLBACK(+[](SoupServerMessage*, gpointer data) {
                             static_cast<StreamJob*>(data)->end();
                         }),
                         job);
        // Without the pause libsoup would go on to write the reply as soon as the handler returns,
        // while the body is still empty. The first tick unpauses it, so even the first piece comes
        // one interval after the request.
        soup_server_message_pause(message);
        job->schedule();
    }

    void schedule() {
        // Each timer fires once: tick() returns G_SOURCE_REMOVE and calls this again if there is
        // more to send, so a job has at most one timer pending.
        timer = g_timeout_add(static_cast<guint>(stream.interval.count()), &StreamJob::tick, this);
    }

    static gboolean tick(gpointer data) {
        auto* job = static_cast<StreamJob*>(data);
        // The source is destroyed when this callback returns, so its id must be forgotten now;
        // otherwise end() would try to remove a source that no longer exists.
        job->timer = 0;
        auto* body = soup_server_message_get_response_body(job->message);
        if (job->next < job->stream.pieces.size()) {
            const auto& piece = job->stream.pieces[job->next++];
            soup_message_body_append(body, SOUP_MEMORY_COPY, piece.data(), piece.size());
            soup_server_message_unpause(job->message);
            if (auto list = job->pieces.lock())
                list->push_back(job->path);
            // The last piece of a reply that isn't held also completes the body in the same tick.
            // Three pieces thus take three ticks, and no timer is left behind.
            if (job->next < job->stream.pieces.size() || job->stream.hold)
                job->schedule();
            else
                soup_message_body_complete(body);
        } else if (job->stream.hold) {
            // A held reply keeps writing event-stream comments, as a
            // server does while it generates, and so notices when its
            // client has gone.
            soup_message_body_append(body, SOUP_MEMORY_STATIC, ":\n\n", 3);
            soup_server_message_unpause(job->message);
            job->schedule();
        } else {
            // Reached only by a stream with no pieces and no hold: its first tick ends the reply
            // with an empty body.
            soup_message_body_complete(body);
            soup_server_message_unpause(job->message);
        }
        return G_SOURCE_REMOVE;
    }

    // The message finished or its connection closed: a reply not written
    // whole counts as a disconnect. Freed on the next turn of the loop, out
    // of the signal that called it.
    void end() {
        // Both "finished" and "disconnected" lead here, and a second call would count the reply
        // twice and free the job twice.
        if (over)
            return;
        over = true;
        if (timer)
            g_source_remove(timer);
        timer = 0;
        // Every piece handed over counts as written: a client may leave as
        // soon as it has read the last one.
        if (!written && (next < stream.pieces.size() || stream.hold)) {
            // With three pieces and no hold, a client that leaves after two (next is 2) is
            // counted, and one that leaves after the third is not. A held reply never completes
            // its body, so its end counts as a disconnect however many pieces went out.
            if (auto list = dropped.lock())
                list->push_back(path);
        }
        // Others may still hold the message after the job is deleted, so its signals must no
        // longer point here.
        g_signal_handlers_disconnect_by_data(message, this);
        g_idle_add(
            +[](gpointer data) {
                auto* job = static_cast<StreamJob*>(data);
                g_object_unref(job->message);
                delete job;
                return G_SOURCE_REMOVE;
            },
            this);
    }
};

}  // namespace

TestServer::TestServer() {
    server_ = soup_server_new(nullptr, nullptr);
    GError* error = nullptr;
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    // Port 0 lets the system choose a free port, so servers in parallel tests don't collide; the
    // number chosen is read back below.
    GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
    g_object_unref(loopback);
    const bool listening =
        soup_server_listen(server_, address, static_cast<SoupServerListenOptions>(0), &error);
    g_object_unref(address);
    if (!listening) {
        std::string message = error ? error->message : "listen failed";
        g_clear_error(&error);
        throw std::runtime_error(message);
    }
    GSList* uris = soup_server_get_uris(server_);
    port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    // A null path makes this the handler for every request, leaving the lookup to routes_. The
    // server is handed `this`, so the object must stay at one address while it listens.
    soup_server_add_handler(server_, nullptr, &TestServer::onRequest, this, nullptr);
}

TestServer::~TestServer() {
    soup_server_disconnect(server_);
    g_object_unref(server_);
}

// A later route for the same path replaces the earlier one, so a test can change an answer between
// requests.
void TestServer::route(const std::string& path, Handler handler) {
    routes_[path] = std::move(handler);
}

void TestServer::serve(const std::string& path,
                       int status,
                       const std::string& contentType,
                       const std::string& body,
                       const std::map<std::string, std::string>& headers) {
    // Captures by value: the handler runs long after the caller's arguments are gone.
    route(path, [=](SoupServerMessage* message) {
        auto* responseHeaders = soup_server_message_get_response_headers(message);
        for (const auto& [name, value] : headers)
            soup_message_headers_replace(responseHeaders, name.c_str(), value.c_str());
        soup_server_message_set_status(message, static_cast<guint>(status), nullptr);
        // The body is copied because the route, and the string inside it, may be replaced while
        // the reply is still being written. Coming after the loop, this call's content type wins
        // over a Content-Type in `headers`.
        soup_server_message_set_response(message, contentType.c_str(), SOUP_MEMORY_COPY, body.data(),
                                         body.size());
    });
}

// A path that already has a route keeps it, so calling this twice, or after serve() for the same
// path, only returns the address. The name goes into the path and the HTML unescaped, so it should
// be plain text fit for both.
std::string TestServer::servePage(const std::string& name) {
    const std::string path = "/" + name;
    if (!routes_.count(path))
        serve(path, 200, "text/html",
              "<html><head><title>Page " + name + "</title></head><body>" + name + "</body></html>");
    return url(path);
}

void TestServer::serveStream(const std::string& path, Stream stream) {
    // Each request gets its own copy of the stream and starts from the first piece.
    route(path, [this, stream](SoupServerMessage* message) { streamReply(message, stream); });
}

void TestServer::streamReply(SoupServerMessage* message, Stream stream) {
    StreamJob::start(message, std::move(stream), g_uri_get_path(soup_server_message_get_uri(message)),
                     dropped_, pieces_);
}

// Counts pieces given to libsoup over all requests for the path, not pieces a client has confirmed
// reading. The comments of a held reply aren't included.
int TestServer::piecesWritten(const std::string& path) const {
    return static_cast<int>(std::count(pieces_->begin(), pieces_->end(), path));
}

int TestServer::disconnects(const std::string& path) const {
    return static_cast<int>(std::count(dropped_->begin(), dropped_->end(), path));
}

std::string TestServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

bool TestServer::roundTrip(std::chrono::milliseconds limit) {
    // A session of its own, with no proxy and no kept connection, so the
    // request goes straight to this server whatever the test has set up.
    SoupSession* session = soup_session_new();
    soup_session_set_proxy_resolver(session, nullptr);
    SoupMessage* message = soup_message_new("GET", url(roundTripPath).c_str());
    soup_message_add_flags(message, SOUP_MESSAGE_NEW_CONNECTION);
    struct Reply {
        bool done = false;
        bool answered = false;
    };
    // Shared with the callback, which may run after this function has given up and returned; a
    // Reply on the stack would be gone by then.
    auto reply = std::make_shared<Reply>();
    soup_session_send_and_read_async(
        session, message, G_PRIORITY_DEFAULT, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            auto* held = static_cast<std::shared_ptr<Reply>*>(data);
            GError* error = nullptr;
            // A null body means the request failed. The 204 reply gives an empty but non-null one,
            // so it counts as answered.
            GBytes* body = soup_session_send_and_read_finish(SOUP_SESSION(source), result, &error);
            (*held)->answered = body != nullptr;
            (*held)->done = true;
            if (body)
                g_bytes_unref(body);
            g_clear_error(&error);
            delete held;
        },
        new std::shared_ptr<Reply>(reply));
    // Client and server both work in this loop, so blocking here instead of turning it would leave
    // the request unanswered.
    const bool done = runMainLoopUntil([&] { return reply->done; }, limit);
    if (!done)
        soup_session_abort(session);
    g_object_unref(message);
    g_object_unref(session);
    return done && reply->answered;
}

int TestServer::hits(const std::string& path) const {
    int count = 0;
    for (const auto& request : requests_)
        count += request.path == path;
    return count;
}

void TestServer::onRequest(SoupServer*,
                           SoupServerMessage* message,
                           const char* path,
                           GHashTable*,
                           gpointer self) {
    auto* server = static_cast<TestServer*>(self);
    // Answered before anything is recorded, so roundTrip() changes neither the recorded requests
    // nor hits().
    if (std::string_view(path) == roundTripPath) {
        soup_server_message_set_status(message, 204, nullptr);
        return;
    }
    Request request{path, {}, soup_server_message_get_method(message), {}};
    if (GBytes* body = soup_message_body_flatten(soup_server_message_get_request_body(message))) {
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(body, &size));
        // An empty body may come with a null data pointer, which must not reach assign().
        request.body.assign(data ? data : "", size);
        g_bytes_unref(body);
    }
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, soup_server_message_get_request_headers(message));
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) {
        // Names are stored in lower case, as HTTP ignores their case: tests look up
        // "content-type", not "Content-Type". If a header is repeated, the last value stays.
        std::string key = name;
        for (auto& c : key)
            c = g_ascii_tolower(c);
        request.headers[key] = value;
    }
    // Recorded before the lookup, so requests answered with 404 count in hits() too, and a handler
    // can already find its own request in the list.
    server->requests_.push_back(std::move(request));
    auto it = server->routes_.find(path);
    if (it == server->routes_.end()) {
        soup_server_message_set_status(message, 404, nullptr);
        return;
    }
    it->second(message);
}

}  // namespace orvo::test
