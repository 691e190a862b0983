/*
 * Follows one WebKitDownload through its signals and turns them into a name, a fraction, a file
 * and a state that observers read after each change signal. The destination is claimed on disk
 * before the engine writes, then progress is copied over while the item runs. Completion, failure
 * and cancelling all go through one function that lets the state leave running only once, so
 * whichever ending comes first stands.
 */
#include "core/DownloadItem.h"

#include "core/DownloadNames.h"
#include "platform/FileManager.h"
#include "platform/Paths.h"

namespace orvo {

DownloadItem::DownloadItem(WebKitDownload* download) : download_(GRef<WebKitDownload>::ref(download)) {
    g_signal_connect(download_.get(), "decide-destination", G_CALLBACK(&DownloadItem::onDecideDestination),
                     this);
    g_signal_connect(download_.get(), "notify::estimated-progress", G_CALLBACK(&DownloadItem::onProgress),
                     this);
    g_signal_connect(download_.get(), "failed", G_CALLBACK(&DownloadItem::onFailed), this);
    g_signal_connect(download_.get(), "finished", G_CALLBACK(&DownloadItem::onFinished), this);
}

DownloadItem::~DownloadItem() {
    // The handlers hold a bare pointer to this item, and the engine may keep the download alive
    // longer, so they must go before the item does.
    g_signal_handlers_disconnect_by_data(download_.get(), this);
}

std::optional<Url> DownloadItem::fileURL() const {
    if (!file_)
        return std::nullopt;
    gchar* uri = g_filename_to_uri(file_->c_str(), nullptr, nullptr);
    auto url = uri ? Url::parse(uri) : std::nullopt;
    g_free(uri);
    return url;
}

gboolean DownloadItem::onDecideDestination(WebKitDownload* download, const char* suggested, gpointer data) {
    auto* self = static_cast<DownloadItem*>(data);
    auto file = DownloadNames::claim(Paths::downloadsDir(), suggested ? suggested : "");
    if (!file) {
        // Nowhere to write: the web engine reports the cancelled download as
        // failed, which is what the user sees.
        webkit_download_cancel(download);
        self->end(State::failed);
        return TRUE;
    }
    // The file was created empty for this download alone, so the web
    // engine may write over it.
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, file->c_str());
    // The name is read before the path is moved away, and both are set before the signal so
    // observers see them together.
    self->name_ = file->filename().string();
    self->file_ = std::move(file);
    self->changed_.emit();
    return TRUE;
}

void DownloadItem::onProgress(GObject* download, GParamSpec*, gpointer data) {
    auto* self = static_cast<DownloadItem*>(data);
    if (self->state_ != State::running)
        return;
    self->fraction_ = webkit_download_get_estimated_progress(WEBKIT_DOWNLOAD(download));
    self->changed_.emit();
}

void DownloadItem::onFailed(WebKitDownload*, GError*, gpointer data) {
    static_cast<DownloadItem*>(data)->end(State::failed);
}

void DownloadItem::onFinished(WebKitDownload*, gpointer data) {
    // WebKit follows every failure with "finished" too; only a download
    // still running has really completed.
    auto* self = static_cast<DownloadItem*>(data);
    if (self->state_ != State::running)
        return;
    // Set before end() so that its single change signal already shows a full bar.
    self->fraction_ = 1.0;
    self->end(State::done);
}

void DownloadItem::end(State state) {
    if (state_ != State::running)
        return;
    state_ = state;
    changed_.emit();
}

void DownloadItem::cancel() {
    if (state_ != State::running)
        return;
    // Ended before the engine is told: the "failed" that follows a cancel then finds the item no
    // longer running and cannot turn cancelled into failed.
    end(State::cancelled);
    webkit_download_cancel(download_.get());
}

void DownloadItem::showInFolder() const {
    if (file_)
        FileManager::showItem(*file_);
}

}  // namespace orvo
