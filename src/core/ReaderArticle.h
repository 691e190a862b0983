#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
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

    // The page script keeps to these limits; the answer comes from the
    // page's process, so they are applied again here. Lengths are UTF-16
    // code units, as the page counts them.
    static constexpr std::size_t mostBlocks = 600;
    static constexpr std::size_t longestText = 4000;
    static constexpr std::int64_t wordsPerMinute = 230;

    Url url;
    std::string title;
    std::string site;
    std::vector<Block> blocks;
    std::int64_t minutes = 1;

    bool operator==(const ReaderArticle&) const = default;

    // Takes the article out of the tab's page; `done` runs on the main loop,
    // with none when the tab has no address, the script fails or the page
    // holds no article.
    static void extract(BrowserTab& tab, std::function<void(std::optional<ReaderArticle>)> done);

    // The article in the extraction script's answer, the JSON text
    // {"title": text, "blocks": [[kind, text], ...]}; none for anything else.
    // A title that is not a text gives way to `tabTitle`; `site` is taken
    // as it is. Never throws.
    static std::optional<ReaderArticle> fromAnswer(std::string_view answer,
                                                   Url url,
                                                   std::string_view tabTitle,
                                                   std::string site);
};

}  // namespace orvo
