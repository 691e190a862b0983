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
    GRef<SoupMessage> message;
    GRef<GInputStream> stream;
    Timer deadline;
    bool finished = false;
    bool silenced = false;
    // A read of the body is under way; the stream can't be closed until it
    // returns.
    bool reading = false;
};

namespace {

SoupSession* session() {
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

using JobRef = std::shared_ptr<HttpJob>;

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
    if (failure != Http::Failure::none)
        job->response.body.clear();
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
    if (job->response.body.size() + size > job->request.maxBytes) {
        g_bytes_unref(bytes);
        finish(job, Http::Failure::tooLarge);
        return;
    }
    job->response.body.insert(job->response.body.end(), chunk, chunk + size);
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

void onSent(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<JobRef> holder(static_cast<JobRef*>(data));
    JobRef job = *holder;
    GError* error = nullptr;
    auto stream = GRef<GInputStream>::adopt(soup_session_send_finish(SOUP_SESSION(source), result, &error));
    if (job->finished) {
        g_clear_error(&error);
        return;
    }
    if (!stream) {
        g_clear_error(&error);
        finish(job, Http::Failure::network);
        return;
    }
    job->stream = std::move(stream);
    job->response.status = static_cast<int>(soup_message_get_status(job->message.get()));
    if (const char* type = soup_message_headers_get_content_type(
            soup_message_get_response_headers(job->message.get()), nullptr))
        job->response.contentType = type;
    // A declared length over the cap fails at once, without reading a byte.
    const goffset declared =
        soup_message_headers_get_content_length(soup_message_get_response_headers(job->message.get()));
    if (declared > 0 && static_cast<std::size_t>(declared) > job->request.maxBytes) {
        finish(job, Http::Failure::tooLarge);
        return;
    }
    readMore(std::move(job));
}

}  // namespace

void Http::Handle::cancel() {
    if (!job_)
        return;
    job_->silenced = true;
    job_->deadline.cancel();
    g_cancellable_cancel(job_->cancellable.get());
    job_.reset();
}

bool Http::Handle::isRunning() const {
    return job_ && !job_->finished;
}

Http::Handle Http::fetch(Request request, std::function<void(Response)> done) {
    auto job = std::make_shared<HttpJob>();
    job->request = std::move(request);
    job->done = std::move(done);
    Handle handle;
    handle.job_ = job;

    job->message =
        GRef<SoupMessage>::adopt(soup_message_new("GET", job->request.url.absoluteString().c_str()));
    if (!job->message) {
        // Report on the next turn of the loop, as every other completion is.
        std::weak_ptr<HttpJob> weak = job;
        job->deadline = Timer::after(std::chrono::milliseconds(0), [weak] {
            if (auto strong = weak.lock())
                finish(strong, Failure::network);
        });
        return handle;
    }
    auto* headers = soup_message_get_request_headers(job->message.get());
    for (const auto& [name, value] : job->request.headers)
        soup_message_headers_replace(headers, name.c_str(), value.c_str());

    std::weak_ptr<HttpJob> weak = job;
    job->deadline = Timer::after(job->request.timeout, [weak] {
        if (auto strong = weak.lock())
            finish(strong, Failure::timedOut);
    });
    soup_session_send_async(session(), job->message.get(), G_PRIORITY_DEFAULT, job->cancellable.get(), onSent,
                            new JobRef(job));
    return handle;
}

}  // namespace orvo
