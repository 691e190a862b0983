#include <deque>
#include <utility>

#include <glibmm/main.h>

#include "core/BrowserTab.h"
#include "core/PageScripts.h"

namespace orvo {

// One search for a page's icon. It keeps the view for its script and goes on
// after the tab is closed, so the store still learns the icon; only the tab's
// own field needs the tab.
struct BrowserTab::IconSearch {
    Weak<BrowserTab> tab;
    // Lives as long as the process.
    FaviconStore* store = nullptr;
    std::string host;
    std::vector<Url> candidates;
    std::size_t next = 0;
    // A download is never destroyed from inside its own completion; all of
    // them are dropped on the loop's next turn once the search ends.
    std::deque<FaviconStore::Download> downloads;

    static void end(std::shared_ptr<IconSearch> search) {
        Glib::signal_idle().connect_once([search] { search->downloads.clear(); });
    }

    static void tryNext(std::shared_ptr<IconSearch> search) {
        if (search->next >= search->candidates.size()) {
            end(search);
            return;
        }
        const Url& candidate = search->candidates[search->next++];
        search->downloads.push_back(FaviconStore::fetch(candidate, [search](FaviconStore::Image image) {
            if (!image) {
                tryNext(search);
                return;
            }
            end(search);
            // The store keeps the image it held when the pixels are the
            // same, so a reload that finds the same icon changes no view.
            const auto held = search->store->set(image, search->host);
            auto* tab = search->tab.get();
            if (!tab)
                return;
            const auto& url = tab->url.get();
            if (url && url->percentEncodedHost() == search->host)
                tab->favicon.update(held);
        }));
    }
};

void BrowserTab::pageText(std::size_t limit, std::function<void(std::string)> done) const {
    // A tab that shows the new-tab page has no text to read.
    if (!webView_ && !url.get()) {
        Glib::signal_idle().connect_once([done = std::move(done)] { done(""); });
        return;
    }
    // A tab restored unloaded has only its saved address: it loads that now,
    // and is read once the page is there rather than as the empty page it
    // starts from.
    webView();
    if (firstLoadPending_) {
        afterFirstLoad_.push_back([this, limit, done = std::move(done)]() mutable {
            PageScripts::pageText(webView_->view(), limit, std::move(done));
        });
        return;
    }
    PageScripts::pageText(webView_->view(), limit, std::move(done));
}

void BrowserTab::loadFavicon() {
    const auto& page = url.get();
    if (!page || (page->scheme() != "http" && page->scheme() != "https") || !page->percentEncodedHost())
        return;
    const std::string host = *page->percentEncodedHost();
    if (auto known = faviconStore().icon(host))
        favicon.update(known);

    auto search = std::make_shared<IconSearch>();
    search->tab = life_.weak();
    search->store = &faviconStore();
    search->host = host;
    PageScripts::declaredIcons(webView_->view(), [search, page = *page](std::vector<std::string> declared) {
        search->candidates = PageScripts::iconCandidates(declared, page);
        IconSearch::tryNext(search);
    });
}

}  // namespace orvo
