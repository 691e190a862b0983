#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Url.h"
#include "platform/Uuid.h"

namespace orvo {

class BrowserTab;

// The article the reader took out of a page. The store matches it to its
// tab's page by `url`, the tab's address when the extraction began.
struct ReaderArticle {
    struct Block {
        Uuid id;
        std::string kind;  // "h1", "h2", "h3", "p", "li" or "blockquote"
        std::string text;
        bool operator==(const Block&) const = default;
    };

    Url url;
    std::string title;
    std::string site;
    std::vector<Block> blocks;
    std::int64_t minutes = 1;

    bool operator==(const ReaderArticle&) const = default;

    // Takes the article out of the tab's page; `done` runs on the main loop,
    // with none when the tab has no page or the page yields no article.
    static void extract(BrowserTab& tab, std::function<void(std::optional<ReaderArticle>)> done);
};

}  // namespace orvo
