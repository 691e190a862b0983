/*
 * Turns the extraction script's JSON answer into an article with capped text and a reading time.
 * extract() runs the script in the tab's web view and passes the answer to fromAnswer(), which
 * checks the shape of the whole block list before it builds anything. The caller gets none when
 * the tab has no URL, the script gives no answer or the answer is refused. The URL is the one the
 * tab had when extract() was called.
 */
#include "core/ReaderArticle.h"

#include <algorithm>
#include <memory>

#include <glib.h>
#include <nlohmann/json.hpp>

#include "core/BrowserTab.h"
#include "core/PageScripts.h"

namespace orvo {
namespace {

// The longest start of well-formed UTF-8 text that holds at most `units`
// UTF-16 code units; a character is never split.
std::string utf16Prefix(std::string text, std::size_t units) {
    std::size_t counted = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        // The lead byte tells the character's length. Only four-byte characters need a surrogate
        // pair, so they count as two units: with a limit of 2, "a" followed by an emoji would make
        // 3 and is cut after the "a".
        const std::size_t bytes = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const std::size_t width = bytes == 4 ? 2 : 1;
        if (counted + width > units)
            break;
        counted += width;
        at += bytes;
    }
    // A last character with bytes missing would carry the position past the end, and resize()
    // would then pad the text with null characters.
    text.resize(std::min(at, text.size()));
    return text;
}

// Counts the runs between blanks, so two blanks in a row add no word. Only the blank separates:
// words joined by a tab or line break count as one.
std::int64_t wordCount(const std::string& text) {
    std::int64_t words = 0;
    bool inWord = false;
    for (char c : text) {
        if (c == ' ') {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++words;
        }
    }
    return words;
}

}  // namespace

std::optional<ReaderArticle> ReaderArticle::fromAnswer(std::string_view answer,
                                                       Url url,
                                                       std::string_view tabTitle,
                                                       std::string site) {
    // The parser checks the text's UTF-8 and rejects lone surrogate escapes.
    const auto value = nlohmann::json::parse(answer, nullptr, false);
    // Malformed text makes the parser return a discarded value instead of throwing, and that is no
    // object either.
    if (!value.is_object())
        return std::nullopt;
    const auto list = value.find("blocks");
    if (list == value.end() || !list->is_array())
        return std::nullopt;
    // One entry of the wrong type refuses the whole answer, even beyond mostBlocks. An array of
    // strings of the wrong length passes here and is only skipped below.
    for (const auto& entry : *list) {
        if (!entry.is_array())
            return std::nullopt;
        for (const auto& part : entry) {
            if (!part.is_string())
                return std::nullopt;
        }
    }

    ReaderArticle article;
    article.url = std::move(url);
    const auto title = value.find("title");
    article.title = utf16Prefix(
        title != value.end() && title->is_string() ? title->get<std::string>() : std::string(tabTitle),
        longestText);
    article.site = std::move(site);
    for (const auto& entry : *list) {
        // The limit counts the blocks kept, so skipped entries don't use it up.
        if (article.blocks.size() >= mostBlocks)
            break;
        if (entry.size() != 2)
            continue;
        article.blocks.push_back({Uuid::random(), entry[0].get<std::string>(),
                                  utf16Prefix(entry[1].get<std::string>(), longestText)});
    }
    // The title is held apart from the blocks, so a leading heading that repeats it is dropped.
    // Both were cut to the same length, so long ones still compare equal.
    if (!article.blocks.empty() && article.blocks.front().kind == "h1" &&
        article.blocks.front().text == article.title)
        article.blocks.erase(article.blocks.begin());

    std::int64_t words = 0;
    for (const auto& block : article.blocks)
        words += wordCount(block.text);
    // Rounds down, but never below 1: one word short of twice wordsPerMinute still gives 1.
    article.minutes = words >= wordsPerMinute ? words / wordsPerMinute : 1;
    return article;
}

void ReaderArticle::extract(BrowserTab& tab, std::function<void(std::optional<ReaderArticle>)> done) {
    const auto& url = tab.url.get();
    if (!url) {
        // Still answered from the main loop, like every other outcome.
        auto* pending = new std::function<void(std::optional<ReaderArticle>)>(std::move(done));
        g_idle_add_once(
            [](gpointer data) {
                // Takes over the heap copy made above and frees it once the callback has run.
                std::unique_ptr<std::function<void(std::optional<ReaderArticle>)>> callback(
                    static_cast<std::function<void(std::optional<ReaderArticle>)>*>(data));
                (*callback)(std::nullopt);
            },
            pending);
        return;
    }
    // The tab is held only weakly, as it may be closed before the script answers; the URL is
    // copied for the same reason.
    PageScripts::evaluate(
        tab.webView().view(), PageScripts::readerExtractionScript,
        [life = tab.weak(), url = *url, done = std::move(done)](std::optional<std::string> answer) {
            if (!answer) {
                done(std::nullopt);
                return;
            }
            // The title and the site are the tab's as they are now; a tab
            // closed meanwhile has neither.
            const BrowserTab* tab = life.get();
            done(fromAnswer(*answer, url, tab ? tab->title() : std::string(),
                            tab ? tab->displayHost() : std::string()));
        });
}

}  // namespace orvo
