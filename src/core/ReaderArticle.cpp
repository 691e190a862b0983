#include "core/ReaderArticle.h"

#include <memory>

#include <glib.h>

#include "core/BrowserTab.h"

namespace orvo {

void ReaderArticle::extract(BrowserTab& tab, std::function<void(std::optional<ReaderArticle>)> done) {
    // The page script that finds the article is the reader's and not part of
    // the program yet, so no page yields one. The answer still comes from the
    // main loop, as it will once the script runs in the page.
    (void)tab;
    auto* pending = new std::function<void(std::optional<ReaderArticle>)>(std::move(done));
    g_idle_add_once(
        [](gpointer data) {
            std::unique_ptr<std::function<void(std::optional<ReaderArticle>)>> callback(
                static_cast<std::function<void(std::optional<ReaderArticle>)>*>(data));
            (*callback)(std::nullopt);
        },
        pending);
}

}  // namespace orvo
