/*
 * Runs each download as a chain of asynchronous callbacks over one shared job. `start` sends the
 * request and sets the deadline, `onSent` checks the headers and opens the file, then `onRead` and
 * `onWritten` take turns, so a chunk is on disk before the next is asked for. Every ending,
 * whether success, error, deadline or cancel, goes through `finish`, which acts once. Callbacks
 * that arrive after it only release what they hold and close the streams.
 */
#include "platform/HttpDownload.h"

#include <fcntl.h>
#include <unistd.h>

#include <gio/gunixoutputstream.h>
#include <glib/gstdio.h>
#include <libsoup/soup.h>

#include "platform/GObjectRef.h"
#include "platform/MainLoop.h"

namespace orvo {

// Shared by the handle and the operation under way: each asynchronous call carries its own
// heap-allocated `JobRef`, so the job outlives a dropped handle until the last callback has run.
struct DownloadJob {
    HttpDownload::Request request;
    std::function<void(HttpDownload::Result)> done;
    HttpDownload::Result result;
    GRef<GCancellable> cancellable = GRef<GCancellable>::adopt(g_cancellable_new());
    GRef<SoupMessage> message;
    GRef<GInputStream> body;
    GRef<GOutputStream> out;
    GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
    Timer deadline;
    // Set once, by `finish`; each callback tests it before touching the result or starting another
    // operation.
    bool finished = false;
    // Set by `cancel` before it calls `finish`, which then cleans up as for a failure but leaves
    // `done` uncalled.
    bool silenced = false;
    // The file is ours to remove on failure only once we made it.
    bool created = false;
    // An asynchronous read or write is under way; the streams close when it
    // returns.
    bool busy = false;

    ~DownloadJob() { g_checksum_free(checksum); }
};

namespace {

SoupSession* session() {
    // Downloads get a session of their own: no cookie jar, no cache, and the
    // deadline below rather than libsoup's idle time-out.
    static SoupSession* shared = [] {
        SoupSession* s = soup_session_new();
        // Zero turns off the socket time-out, so a slow transfer is bounded by the job's deadline
        // alone. The 30 seconds below apply to kept connections that no request is using.
        soup_session_set_timeout(s, 0);
        soup_session_set_idle_timeout(s, 30);
        return s;
    }();
    return shared;
}

using JobRef = std::shared_ptr<DownloadJob>;

void closeStreams(const JobRef& job) {
    if (job->body && !g_input_stream_is_closed(job->body.get()))
        g_input_stream_close_async(job->body.get(), G_PRIORITY_DEFAULT, nullptr, nullptr, nullptr);
    if (job->out && !g_output_stream_is_closed(job->out.get()))
        g_output_stream_close(job->out.get(), nullptr, nullptr);
}

void finish(const JobRef& job, HttpDownload::Failure failure, std::string error = {}) {
    if (job->finished)
        return;
    // Set before anything else, so that a nested call, such as a completion that cancels its own
    // handle, returns at the test above.
    job->finished = true;
    job->deadline.cancel();
    if (!g_cancellable_is_cancelled(job->cancellable.get()))
        g_cancellable_cancel(job->cancellable.get());
    // GIO refuses to close a stream with an operation pending. While one is, the cancellable makes
    // it return early and its callback closes the streams instead.
    if (!job->busy)
        closeStreams(job);
    job->result.failure = failure;
    if (failure == HttpDownload::Failure::none) {
        job->result.sha256 = g_checksum_get_string(job->checksum);
    } else {
        job->result.error = std::move(error);
        job->result.sha256.clear();
        // The file may still be open here if a write is pending; unlinking removes the name at
        // once and the data goes with the last descriptor.
        if (job->created)
            g_unlink(job->request.file.c_str());
    }
    if (!job->silenced && job->done) {
        auto done = std::move(job->done);
        done(std::move(job->result));
    }
}

void readMore(JobRef job);

void onWritten(GObject* source, GAsyncResult* result, gpointer data) {
    // Takes back the reference allocated for this call, so that every return path frees it.
    std::unique_ptr<JobRef> holder(static_cast<JobRef*>(data));
    JobRef job = *holder;
    GError* error = nullptr;
    const bool ok = g_output_stream_write_all_finish(G_OUTPUT_STREAM(source), result, nullptr, &error);
    job->busy = false;
    if (job->finished) {
        g_clear_error(&error);
        closeStreams(job);
        return;
    }
    if (!ok) {
        std::string message = error ? error->message : "The file couldn't be written.";
        g_clear_error(&error);
        finish(job, HttpDownload::Failure::file, message);
        return;
    }
    readMore(std::move(job));
}

void onRead(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<JobRef> holder(static_cast<JobRef*>(data));
    JobRef job = *holder;
    GError* error = nullptr;
    GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
    job->busy = false;
    if (job->finished) {
        if (bytes)
            g_bytes_unref(bytes);
        g_clear_error(&error);
        closeStreams(job);
        return;
    }
    if (!bytes) {
        std::string message = error ? error->message : "The connection was lost.";
        g_clear_error(&error);
        finish(job, HttpDownload::Failure::network, message);
        return;
    }
    gsize size = 0;
    const auto* chunk = static_cast<const guchar*>(g_bytes_get_data(bytes, &size));
    if (size == 0) {
        g_bytes_unref(bytes);
        // The body ended: check that it ended where the server said it would.
        const goffset declared =
            soup_message_headers_get_content_length(soup_message_get_response_headers(job->message.get()));
        if (declared > 0 && static_cast<std::uint64_t>(declared) != job->result.size) {
            finish(job, HttpDownload::Failure::network, "The download ended early.");
            return;
        }
        // Closed here rather than in `closeStreams`, which ignores errors: a failure to close must
        // count as a file failure, not a finished download.
        GError* closeError = nullptr;
        if (!g_output_stream_close(job->out.get(), nullptr, &closeError)) {
            std::string message = closeError->message;
            g_clear_error(&closeError);
            finish(job, HttpDownload::Failure::file, message);
            return;
        }
        finish(job, HttpDownload::Failure::none);
        return;
    }
    // Tested before the chunk is written, so the file never exceeds the cap. With a cap of 100000
    // and 65536 bytes counted, a chunk of 40000 would make 105536 and is refused; a body of
    // exactly 100000 passes.
    if (job->result.size + size > job->request.maxBytes) {
        g_bytes_unref(bytes);
        finish(job, HttpDownload::Failure::tooLarge, "The download is larger than expected.");
        return;
    }
    job->result.size += size;
    g_checksum_update(job->checksum, chunk, static_cast<gssize>(size));
    job->busy = true;
    // The bytes live until the write returns: the closure keeps them.
    auto* pending = new JobRef(job);
    g_output_stream_write_all_async(job->out.get(), chunk, size, G_PRIORITY_DEFAULT, job->cancellable.get(),
                                    onWritten, pending);
    // Setting the key again releases the previous chunk, whose write has returned by then because
    // only one runs at a time.
    g_object_set_data_full(G_OBJECT(job->out.get()), "orvo-pending-bytes", bytes,
                           reinterpret_cast<GDestroyNotify>(g_bytes_unref));
}

void readMore(JobRef job) {
    job->busy = true;
    // Both pointers are read before the call because `job` is moved from in its argument list,
    // where the order of evaluation isn't fixed.
    GInputStream* stream = job->body.get();
    GCancellable* cancellable = job->cancellable.get();
    g_input_stream_read_bytes_async(stream, 64 * 1024, G_PRIORITY_DEFAULT, cancellable, onRead,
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
        std::string message = error ? error->message : "The server couldn't be reached.";
        g_clear_error(&error);
        finish(job, HttpDownload::Failure::network, message);
        return;
    }
    job->body = std::move(stream);
    job->result.status = static_cast<int>(soup_message_get_status(job->message.get()));
    const goffset declared =
        soup_message_headers_get_content_length(soup_message_get_response_headers(job->message.get()));
    // Refuses a declared oversize before any file exists. A response without a length reads as 0
    // and is left to the running count in `onRead`.
    if (declared > 0 && static_cast<std::uint64_t>(declared) > job->request.maxBytes) {
        finish(job, HttpDownload::Failure::tooLarge, "The download is larger than expected.");
        return;
    }
    const int fd =
        g_open(job->request.file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        // Nothing of ours is there to remove: the name was taken or the
        // folder is not writable.
        finish(job, HttpDownload::Failure::file, g_strerror(errno));
        return;
    }
    job->created = true;
    // TRUE gives the descriptor to the stream, which closes it.
    job->out = GRef<GOutputStream>::adopt(g_unix_output_stream_new(fd, TRUE));
    readMore(std::move(job));
}

}  // namespace

template <>
void JobHandle<DownloadJob>::cancel() {
    if (!job_)
        return;
    job_->silenced = true;
    finish(job_, HttpDownload::Failure::network, "Cancelled.");
    job_.reset();
}

template <>
bool JobHandle<DownloadJob>::isRunning() const {
    return job_ && !job_->finished;
}

HttpDownload::Handle HttpDownload::start(Request request, std::function<void(Result)> done) {
    auto job = std::make_shared<DownloadJob>();
    job->request = std::move(request);
    job->done = std::move(done);
    Handle handle(job);
    // The job owns its timer, so a strong reference in the timer's closure would be a cycle that
    // keeps the job alive.
    std::weak_ptr<DownloadJob> weak = job;

    job->message =
        GRef<SoupMessage>::adopt(soup_message_new("GET", job->request.url.absoluteString().c_str()));
    if (!job->message) {
        // Reported from a zero timer rather than directly, so the caller holds the handle before
        // `done` runs.
        job->deadline = Timer::after(std::chrono::milliseconds(0), [weak] {
            if (auto strong = weak.lock())
                finish(strong, Failure::network, "The address isn't valid.");
        });
        return handle;
    }
    job->deadline = Timer::after(job->request.timeout, [weak] {
        if (auto strong = weak.lock())
            finish(strong, Failure::timedOut, "The download took too long.");
    });
    soup_session_send_async(session(), job->message.get(), G_PRIORITY_DEFAULT, job->cancellable.get(), onSent,
                            new JobRef(job));
    return handle;
}

}  // namespace orvo
