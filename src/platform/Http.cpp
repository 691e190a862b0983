#include "platform/Http.h"

#include <libsoup/soup.h>

#include "platform/GObjectRef.h"
#include "platform/MainLoop.h"

namespace orvo {

struct HttpJob {
    Http::Request request;
    std::function<void(Http::Response)> done;
    Http::Response response;
    GRef<GCancellable> cancellable = GRef<GCancellable>::adopt(g_cancellable_new());
    // The session of a request under an address policy; else the shared one.
    GRef<SoupSession> ownSession;
    GRef<SoupMessage> message;
    GRef<GInputStream> stream;
    Timer deadline;
    bool finished = false;
    bool silenced = false;
    // A read of the body is under way; the stream can't be closed until it
    // returns.
    bool reading = false;
    // Under an address policy: redirects followed so far, whether a
    // connection of this request has had its peer checked, and whether one
    // was refused.
    int redirects = 0;
    bool peerChecked = false;
    bool refused = false;
};

namespace {

SoupSession* sharedSession() {
    // One session for the process. A plain SoupSession has no cookie jar and
    // no cache; those are features that would have to be added to it.
    static SoupSession* shared = [] {
        SoupSession* s = soup_session_new();
        soup_session_set_timeout(s, 0);
        soup_session_set_idle_timeout(s, 30);
        return s;
    }();
    return shared;
}

// A session for one request under an address policy. It uses no proxy, so
// the peer of each connection is the server itself, and shares no pooled
// connection with requests checked by another policy.
GRef<SoupSession> checkedSession() {
    auto session = GRef<SoupSession>::adopt(soup_session_new());
    soup_session_set_timeout(session.get(), 0);
    soup_session_set_idle_timeout(session.get(), 5);
    soup_session_set_proxy_resolver(session.get(), nullptr);
    return session;
}

using JobRef = std::shared_ptr<HttpJob>;

SoupSession* sessionOf(const JobRef& job) {
    return job->ownSession ? job->ownSession.get() : sharedSession();
}

// Closing the body before its end makes the session drop the connection
// instead of reading the rest of an answer nobody wants.
void closeStream(const JobRef& job) {
    if (job->stream && !g_input_stream_is_closed(job->stream.get()))
        g_input_stream_close_async(job->stream.get(), G_PRIORITY_DEFAULT, nullptr, nullptr, nullptr);
}

void finish(const JobRef& job, Http::Failure failure) {
    if (job->finished)
        return;
    job->finished = true;
    job->deadline.cancel();
    job->response.failure = failure;
    if (failure != Http::Failure::none) {
        job->response.body.clear();
        job->response.truncated = false;
    }
    if (!g_cancellable_is_cancelled(job->cancellable.get()))
        g_cancellable_cancel(job->cancellable.get());
    // A stream with a read pending refuses to close; that read returns
    // cancelled and closes it then.
    if (!job->reading)
        closeStream(job);
    if (!job->silenced && job->done) {
        auto done = std::move(job->done);
        done(std::move(job->response));
    }
}

// Reports a failure on the next turn of the loop, as every other completion
// is reported, for a request that ends before anything was sent.
void finishSoon(const JobRef& job, Http::Failure failure) {
    std::weak_ptr<HttpJob> weak = job;
    job->deadline = Timer::after(std::chrono::milliseconds(0), [weak, failure] {
        if (auto strong = weak.lock())
            finish(strong, failure);
    });
}

void readMore(JobRef job);

void onRead(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<JobRef> holder(static_cast<JobRef*>(data));
    JobRef job = *holder;
    GError* error = nullptr;
    GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
    job->reading = false;
    if (job->finished) {
        if (bytes)
            g_bytes_unref(bytes);
        g_clear_error(&error);
        closeStream(job);
        return;
    }
    if (!bytes) {
        g_clear_error(&error);
        finish(job, Http::Failure::network);
        return;
    }
    gsize size = 0;
    const auto* chunk = static_cast<const std::uint8_t*>(g_bytes_get_data(bytes, &size));
    if (size == 0) {
        g_bytes_unref(bytes);
        finish(job, Http::Failure::none);
        return;
    }
    auto& body = job->response.body;
    const std::size_t cap = job->request.maxBytes;
    if (body.size() + size > cap) {
        if (job->request.overflow == Http::Overflow::truncate) {
            body.insert(body.end(), chunk, chunk + (cap - body.size()));
            job->response.truncated = true;
            g_bytes_unref(bytes);
            finish(job, Http::Failure::none);
            return;
        }
        g_bytes_unref(bytes);
        finish(job, Http::Failure::tooLarge);
        return;
    }
    body.insert(body.end(), chunk, chunk + size);
    g_bytes_unref(bytes);
    readMore(std::move(job));
}

void readMore(JobRef job) {
    GInputStream* stream = job->stream.get();
    GCancellable* cancellable = job->cancellable.get();
    job->reading = true;
    g_input_stream_read_bytes_async(stream, 16 * 1024, G_PRIORITY_DEFAULT, cancellable, onRead,
                                    new JobRef(std::move(job)));
}

// Checks the address that a new connection of a policed request reached,
// before the request is written on it. Reused connections were checked
// when they were made, by the same request's policy.
void onNetworkEvent(SoupMessage*, GSocketClientEvent event, GIOStream* connection, gpointer data) {
    auto job = static_cast<std::weak_ptr<HttpJob>*>(data)->lock();
    if (!job || job->finished || event != G_SOCKET_CLIENT_CONNECTED)
        return;
    GInetAddress* address = nullptr;
    GSocketAddress* remote = nullptr;
    if (G_IS_SOCKET_CONNECTION(connection))
        remote = g_socket_connection_get_remote_address(G_SOCKET_CONNECTION(connection), nullptr);
    if (remote && G_IS_INET_SOCKET_ADDRESS(remote))
        address = g_inet_socket_address_get_address(G_INET_SOCKET_ADDRESS(remote));
    const bool allowed = address && job->request.policy->allowsAddress(address);
    if (remote)
        g_object_unref(remote);
    if (allowed) {
        job->peerChecked = true;
        return;
    }
    // Cancelling here drops the connection before the request goes out; the
    // send then fails, and that failure is reported as a refusal.
    job->refused = true;
    g_cancellable_cancel(job->cancellable.get());
}

void send(const JobRef& job, GUri* uri);

bool isRedirect(guint status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Follows a redirect of a policed request itself, so each hop is checked.
// Returns false when the answer is not a redirect to follow.
bool followRedirect(const JobRef& job) {
    SoupMessage* message = job->message.get();
    if (!isRedirect(soup_message_get_status(message)))
        return false;
    const char* location =
        soup_message_headers_get_one(soup_message_get_response_headers(message), "Location");
    if (!location)
        return false;
    closeStream(job);
    job->stream = {};
    if (++job->redirects > job->request.maxRedirects) {
        finish(job, Http::Failure::network);
        return true;
    }
    GUri* next = g_uri_parse_relative(soup_message_get_uri(message), location, GUriFlags(SOUP_HTTP_URI_FLAGS),
                                      nullptr);
    if (!next) {
        finish(job, Http::Failure::network);
        return true;
    }
    send(job, next);
    g_uri_unref(next);
    return true;
}

void onSent(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<JobRef> holder(static_cast<JobRef*>(data));
    JobRef job = *holder;
    GError* error = nullptr;
    auto stream = GRef<GInputStream>::adopt(soup_session_send_finish(SOUP_SESSION(source), result, &error));
    g_clear_error(&error);
    if (job->finished)
        return;
    if (job->refused) {
        finish(job, Http::Failure::refused);
        return;
    }
    if (!stream) {
        finish(job, Http::Failure::network);
        return;
    }
    job->stream = std::move(stream);
    if (job->request.policy) {
        // An answer on a connection whose peer was never seen is not trusted.
        if (!job->peerChecked) {
            finish(job, Http::Failure::refused);
            return;
        }
        if (followRedirect(job))
            return;
    }
    job->response.status = static_cast<int>(soup_message_get_status(job->message.get()));
    if (const char* type = soup_message_headers_get_content_type(
            soup_message_get_response_headers(job->message.get()), nullptr))
        job->response.contentType = type;
    // A declared length over the cap fails at once, without reading a byte.
    const goffset declared =
        soup_message_headers_get_content_length(soup_message_get_response_headers(job->message.get()));
    if (job->request.overflow == Http::Overflow::fail && declared > 0 &&
        static_cast<std::size_t>(declared) > job->request.maxBytes) {
        finish(job, Http::Failure::tooLarge);
        return;
    }
    readMore(std::move(job));
}

void send(const JobRef& job, GUri* uri) {
    if (job->request.policy) {
        const char* scheme = g_uri_get_scheme(uri);
        const char* host = g_uri_get_host(uri);
        if (!scheme || !host || !job->request.policy->allowsTarget(scheme, host)) {
            finish(job, Http::Failure::refused);
            return;
        }
    }
    job->message = GRef<SoupMessage>::adopt(soup_message_new_from_uri("GET", uri));
    auto* headers = soup_message_get_request_headers(job->message.get());
    for (const auto& [name, value] : job->request.headers)
        soup_message_headers_replace(headers, name.c_str(), value.c_str());
    if (job->request.policy) {
        soup_message_add_flags(job->message.get(), SOUP_MESSAGE_NO_REDIRECT);
        g_signal_connect_data(
            job->message.get(), "network-event", G_CALLBACK(onNetworkEvent), new std::weak_ptr<HttpJob>(job),
            [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<HttpJob>*>(data); },
            GConnectFlags(0));
    }
    soup_session_send_async(sessionOf(job), job->message.get(), G_PRIORITY_DEFAULT, job->cancellable.get(),
                            onSent, new JobRef(job));
}

}  // namespace

template <>
void JobHandle<HttpJob>::cancel() {
    if (!job_)
        return;
    job_->silenced = true;
    job_->deadline.cancel();
    g_cancellable_cancel(job_->cancellable.get());
    job_.reset();
}

template <>
bool JobHandle<HttpJob>::isRunning() const {
    return job_ && !job_->finished;
}

Http::Handle Http::fetch(Request request, std::function<void(Response)> done) {
    auto job = std::make_shared<HttpJob>();
    job->request = std::move(request);
    job->done = std::move(done);
    Handle handle(job);

    GUri* uri =
        g_uri_parse(job->request.url.absoluteString().c_str(), GUriFlags(SOUP_HTTP_URI_FLAGS), nullptr);
    const char* scheme = uri ? g_uri_get_scheme(uri) : nullptr;
    const bool web =
        scheme && (g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0);
    if (!uri || !web || !g_uri_get_host(uri) || !*g_uri_get_host(uri)) {
        if (uri)
            g_uri_unref(uri);
        finishSoon(job, job->request.policy ? Failure::refused : Failure::network);
        return handle;
    }
    if (job->request.policy) {
        if (!job->request.policy->allowsTarget(scheme, g_uri_get_host(uri))) {
            g_uri_unref(uri);
            finishSoon(job, Failure::refused);
            return handle;
        }
        job->ownSession = checkedSession();
    }

    std::weak_ptr<HttpJob> weak = job;
    job->deadline = Timer::after(job->request.timeout, [weak] {
        if (auto strong = weak.lock())
            finish(strong, Failure::timedOut);
    });
    send(job, uri);
    g_uri_unref(uri);
    return handle;
}

}  // namespace orvo
