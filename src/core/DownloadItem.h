#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <sigc++/sigc++.h>
#include <webkit/webkit.h>

#include "platform/GObjectRef.h"
#include "platform/Url.h"
#include "platform/Uuid.h"

namespace orvo {

// One download of the web engine: picks the file's place in the Downloads
// folder without asking, follows the progress and records how it ended.
// Owns its WebKitDownload (needed to cancel) and its signal connections,
// which end with the item.
class DownloadItem {
  public:
    enum class State { running, done, failed, cancelled };

    explicit DownloadItem(WebKitDownload* download);
    ~DownloadItem();
    DownloadItem(const DownloadItem&) = delete;
    DownloadItem& operator=(const DownloadItem&) = delete;

    const Uuid& id() const { return id_; }
    // "Download" until the destination is chosen, then the file's name.
    const std::string& name() const { return name_; }
    // From 0 to 1.
    double fraction() const { return fraction_; }
    State state() const { return state_; }
    // The file's location, once the destination is chosen.
    std::optional<Url> fileURL() const;
    const std::optional<std::filesystem::path>& filePath() const { return file_; }
    WebKitDownload* download() const { return download_.get(); }

    // Stops the download; the state is cancelled at once and stays so.
    void cancel();
    // Shows the file selected in the file manager; nothing before the
    // destination is known.
    void showInFolder() const;

    // Emitted after any of name, fraction, state or file changed.
    sigc::signal<void()>& signalChanged() { return changed_; }

  private:
    static gboolean onDecideDestination(WebKitDownload* download, const char* suggested, gpointer self);
    static void onProgress(GObject* download, GParamSpec*, gpointer self);
    static void onFailed(WebKitDownload* download, GError* error, gpointer self);
    static void onFinished(WebKitDownload* download, gpointer self);
    void end(State state);

    Uuid id_ = Uuid::random();
    std::string name_ = "Download";
    double fraction_ = 0;
    State state_ = State::running;
    std::optional<std::filesystem::path> file_;
    GRef<WebKitDownload> download_;
    sigc::signal<void()> changed_;
};

}  // namespace orvo
