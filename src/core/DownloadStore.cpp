/*
 * Keeps the downloads in a list with the newest first and signals when entries are added or
 * removed; progress and endings are signalled by the items themselves.
 */
#include "core/DownloadStore.h"

#include <algorithm>

#include "platform/SharedInstance.h"

namespace orvo {

DownloadStore& DownloadStore::shared() {
    static SharedInstance<DownloadStore> instance([] { return std::make_unique<DownloadStore>(); });
    return instance.get();
}

std::shared_ptr<DownloadItem> DownloadStore::add(WebKitDownload* download) {
    auto item = std::make_shared<DownloadItem>(download);
    items_.insert(items_.begin(), item);
    changed_.emit();
    return item;
}

void DownloadStore::clearFinished() {
    const auto removed =
        std::erase_if(items_, [](const auto& item) { return item->state() != DownloadItem::State::running; });
    if (removed > 0)
        changed_.emit();
}

void DownloadStore::cancelRunning() {
    // Copied first: a cancel announces a change, and an observer may change the list.
    const auto items = items_;
    // The copy also shares ownership, so an item removed meanwhile outlives its own cancel; items
    // already ended ignore the call.
    for (const auto& item : items)
        item->cancel();
}

}  // namespace orvo
