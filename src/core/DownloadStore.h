#pragma once

#include <memory>
#include <vector>

#include <sigc++/sigc++.h>
#include <webkit/webkit.h>

#include "core/DownloadItem.h"

namespace orvo {

// A list of downloads, newest first, kept in memory only: the list is empty
// at every start. The shared one holds the downloads of every normal window
// and profile; each private window keeps one of its own, which no other
// window shows and which goes with the window.
class DownloadStore {
  public:
    static DownloadStore& shared();

    DownloadStore() = default;
    DownloadStore(const DownloadStore&) = delete;
    DownloadStore& operator=(const DownloadStore&) = delete;

    const std::vector<std::shared_ptr<DownloadItem>>& items() const { return items_; }

    // Takes over a download that the web engine started (a network
    // session's "download-started"): wraps it in a new item at the front of
    // the list and announces the change. Call it once per download.
    std::shared_ptr<DownloadItem> add(WebKitDownload* download);
    // Removes every download that is no longer running, in one change.
    void clearFinished();
    // Stops every download still running.
    void cancelRunning();

    // Emitted after the list changed.
    sigc::signal<void()>& signalChanged() { return changed_; }

  private:
    std::vector<std::shared_ptr<DownloadItem>> items_;
    sigc::signal<void()> changed_;
};

}  // namespace orvo
