#pragma once

#include <functional>
#include <utility>
#include <vector>

#include <webkit/webkit.h>

namespace orvo::test {

// Watches a network session's downloads: each one that starts is handed on,
// as the browser's tabs hand theirs to the shared list, and counted until
// the engine says "finished", the last thing it says of a download whether
// it ended well, failed or was cancelled.
class DownloadWatch {
  public:
    DownloadWatch(WebKitNetworkSession* session, std::function<void(WebKitDownload*)> handOn)
        : session_(WEBKIT_NETWORK_SESSION(g_object_ref(session))), handOn_(std::move(handOn)) {
        g_signal_connect(session_, "download-started", G_CALLBACK(&DownloadWatch::onStarted), this);
    }
    ~DownloadWatch() {
        g_signal_handlers_disconnect_by_data(session_, this);
        for (auto* download : held_) {
            g_signal_handlers_disconnect_by_data(download, this);
            g_object_unref(download);
        }
        g_object_unref(session_);
    }
    DownloadWatch(const DownloadWatch&) = delete;
    DownloadWatch& operator=(const DownloadWatch&) = delete;

    // Whether the engine is done with every download that started.
    bool allFinished() const { return finished_ == held_.size(); }

  private:
    static void onStarted(WebKitNetworkSession*, WebKitDownload* download, gpointer data) {
        auto* self = static_cast<DownloadWatch*>(data);
        // Held with its handler, so the handler goes with the watch.
        self->held_.push_back(WEBKIT_DOWNLOAD(g_object_ref(download)));
        g_signal_connect(download, "finished", G_CALLBACK(&DownloadWatch::onFinished), self);
        self->handOn_(download);
    }
    static void onFinished(WebKitDownload*, gpointer data) { ++static_cast<DownloadWatch*>(data)->finished_; }

    WebKitNetworkSession* session_;
    std::function<void(WebKitDownload*)> handOn_;
    std::vector<WebKitDownload*> held_;
    std::size_t finished_ = 0;
};

}  // namespace orvo::test
