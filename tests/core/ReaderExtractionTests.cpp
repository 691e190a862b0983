/*
 * Runs the extraction on real pages: HTML is put on the test server, loaded in a tab and read with
 * ReaderArticle::extract, whose answer comes through a callback that the fixture waits for. The
 * results are compared as short strings of kinds and texts. The cases cover which element is taken
 * as the article, what inside it is left out, the limits, the title and site, and pages that try
 * to interfere.
 */
#include <gtest/gtest.h>

#include "TabFixture.h"
#include "core/ReaderArticle.h"

using namespace orvo;

namespace {

// A paragraph of `units` letters.
std::string paragraph(std::size_t units, char letter = 'a') {
    return "<p>" + std::string(units, letter) + "</p>";
}

std::string page(const std::string& body, const std::string& title = "Doc title") {
    return "<!doctype html><html><head><meta charset='utf-8'><title>" + title + "</title></head><body>" +
           body + "</body></html>";
}

// Serves, loads and reads pages one at a time. The tab for them is made at the first call and used
// again, so an article must be read before the next page is loaded.
class ReaderExtraction : public test::TabFixture {
  protected:
    // The article extracted from a page of the server with this HTML. The
    // pages load one after another in one tab: what is read is the page
    // shown, and a web process for each would only cost time.
    std::optional<ReaderArticle> extractFrom(const std::string& html,
                                             const std::string& contentType = "text/html; charset=utf-8") {
        // Counted up before use, so the first page of a test is /page1, and each page has an
        // address of its own.
        const std::string path = "/page" + std::to_string(++served_);
        server.serve(path, 200, contentType, html);
        if (!pages_)
            pages_ = &makeTab();
        load(*pages_, path);
        return extract(*pages_);
    }

    std::optional<ReaderArticle> extract(BrowserTab& tab) {
        // The outer optional tells whether the callback has run, the inner one whether it brought
        // an article; a single one could not tell "no article" from "no answer yet".
        std::optional<std::optional<ReaderArticle>> result;
        ReaderArticle::extract(tab,
                               [&](std::optional<ReaderArticle> article) { result = std::move(article); });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
        // Without an answer in time the expectation above has already failed the test, and the
        // caller gets no article instead of an empty optional being read.
        return result.value_or(std::nullopt);
    }

    // The blocks as "kind:text" lines, texts longer than 24 bytes shown by
    // their first letter and their length.
    static std::string blocksOf(const ReaderArticle& article) {
        // 600 letters "a" in a paragraph show as "p:a*600", while a text of exactly 24 bytes is
        // still shown whole. Lengths are in bytes, not characters.
        std::string out;
        for (const auto& block : article.blocks) {
            const std::string shown = block.text.size() > 24
                                          ? block.text.substr(0, 1) + "*" + std::to_string(block.text.size())
                                          : block.text;
            out += (out.empty() ? "" : "|") + block.kind + ":" + shown;
        }
        return out;
    }

    // GoogleTest makes a new fixture for each test, so the count starts again at 0 in each.
    int served_ = 0;
    BrowserTab* pages_ = nullptr;
};

}  // namespace

// An article element or main with enough text goes before a div or section, even a bigger one, and
// the body serves only when no div or section holds paragraphs. The least that counts is 600
// characters, hence the pairs of 599 and 600.
TEST_F(ReaderExtraction, ChoosesTheRoot) {
    struct Case {
        const char* name;
        std::string body;
        const char* blocks;  // null: no article
    };
    // An empty string differs from null here: a root that is navigation itself still gives an
    // article, but one without blocks. In the body case the 900 letters in a span do not make
    // their div a candidate, and the two paragraphs reach 600 only together.
    const std::vector<Case> cases{
        {"an article of 600 beats a bigger div",
         paragraph(600) + "<article>" + paragraph(600, 'b') + "</article>" + "<div>" + paragraph(2000, 'c') +
             "</div>",
         "p:b*600"},
        {"main when there is no article",
         "<div>" + paragraph(300, 'c') + "</div><main>" + paragraph(650, 'm') + "</main>", "p:m*650"},
        {"an article of 599 lets the divs decide",
         "<article>" + paragraph(599, 'b') + "</article><section>" + paragraph(700, 's') + "</section>",
         "p:s*700"},
        {"a short article and short divs give none",
         "<article>" + paragraph(599, 'b') + "</article><div>" + paragraph(599, 'd') + "</div>", nullptr},
        {"the outermost of nested candidates",
         "<div id=outer><h2>Outer</h2><div>" + paragraph(700, 'i') + "</div></div>", "h2:Outer|p:i*700"},
        {"the first of two equal candidates",
         "<section><h3>First</h3>" + paragraph(650) + "</section><section><h3>Second</h3>" + paragraph(650) +
             "</section>",
         "h3:First|p:a*650"},
        {"the body when no div holds paragraphs",
         "<div><span>" + std::string(900, 'x') + "</span></div><h2>Head</h2>" + paragraph(300) +
             paragraph(300, 'b'),
         "h2:Head|p:a*300|p:b*300"},
        {"a body of 599 gives none", "<div>no paragraphs</div>" + paragraph(599), nullptr},
        {"a page inside one form",
         "<form action='/send'><article><h2>News</h2>" + paragraph(700) + "</article></form>",
         "h2:News|p:a*700"},
        {"navigation, footers, asides and forms inside the root",
         "<article><nav><p>Menu link</p></nav>" + paragraph(700) +
             "<aside><p>Aside</p></aside><div role=navigation><li>Crumb</li></div>"
             "<form><p>Form text</p></form><footer><p>Footer</p></footer></article>",
         "p:a*700"},
        {"a root that is navigation itself", "<article role=navigation>" + paragraph(700) + "</article>", ""},
        {"list items and quotations keep their paragraphs once",
         "<article><ul><li><p>One para</p><p>Two para</p></li><li>Plain</li></ul>"
         "<blockquote><p>Quoted</p></blockquote><ol><li><ul><li>Deep</li></ul></li></ol>" +
             paragraph(700) + "</article>",
         "li:One para\n\nTwo para|li:Plain|blockquote:Quoted|li:Deep|p:a*700"},
        {"texts of one character are left out",
         "<article><h2> x </h2><p>ab</p>" + paragraph(700) + "</article>", "p:ab|p:a*700"},
    };
    for (const auto& c : cases) {
        const auto article = extractFrom(page(c.body));
        if (!c.blocks) {
            EXPECT_FALSE(article) << c.name;
            continue;
        }
        // Ends the test at once, since the next line reads through the optional.
        ASSERT_TRUE(article) << c.name;
        EXPECT_EQ(blocksOf(*article), c.blocks) << c.name;
    }
}

TEST_F(ReaderExtraction, KeepsToTheLimits) {
    std::string many = "<article>";
    for (int i = 0; i < 601; ++i)
        many += "<p>" + std::string(i == 600 ? "Last" : "Text") + "</p>";
    // The short paragraphs add up to 601 * 4 = 2404 characters, so the article is chosen although
    // each is far below 600; the div of 700 would give a single block.
    many += "</article><div>" + paragraph(700) + "</div>";
    const auto capped = extractFrom(page(many));
    ASSERT_TRUE(capped);
    ASSERT_EQ(capped->blocks.size(), 600u);
    EXPECT_EQ(capped->blocks.back().text, "Text");

    struct Case {
        std::string text;
        std::string kept;
    };
    const std::string emoji = "\xF0\x9F\x98\x80";
    // U+FFFD, one UTF-16 unit, which stands in for a surrogate half left alone.
    const std::string replacement = "\xEF\xBF\xBD";
    // Unlike an emoji over the limit in an answer given straight to fromAnswer, one cut in the
    // page leaves its first half as unit 4000, which arrives as the replacement character. One
    // unit earlier the emoji fits whole and only the "b" goes.
    const std::vector<Case> cases{
        {std::string(4000, 'a'), std::string(4000, 'a')},
        {std::string(4001, 'a'), std::string(4000, 'a')},
        // The cut falls between the halves of the emoji.
        {std::string(3999, 'a') + emoji, std::string(3999, 'a') + replacement},
        {std::string(3998, 'a') + emoji + "b", std::string(3998, 'a') + emoji},
    };
    for (const auto& c : cases) {
        // The h1 stands outside the article, so it gives the title without becoming a block, and
        // one page tries both limits.
        const auto article =
            extractFrom(page("<h1>" + c.text + "</h1><article><p>" + c.text + "</p></article>"));
        ASSERT_TRUE(article);
        ASSERT_EQ(article->blocks.size(), 1u);
        EXPECT_EQ(article->blocks[0].text, c.kept);
        EXPECT_EQ(article->title, c.kept);
    }
}

TEST_F(ReaderExtraction, TitleSiteAndMinutes) {
    // The first word takes 4 bytes and the other 459 take 5 each with their space: 4 + 2295 =
    // 2299, the length expected below. 460 words are also the fewest that give two minutes.
    std::string text;
    for (int i = 0; i < 460; ++i)
        text += i ? " word" : "word";
    const auto article = extractFrom(
        page("<header><h1> Headline </h1></header><article><h1>Headline</h1><p>" + text + "</p></article>"));
    ASSERT_TRUE(article);
    EXPECT_EQ(article->title, "Headline");
    // The first block repeats the title and goes.
    EXPECT_EQ(blocksOf(*article), "p:w*2299");
    EXPECT_EQ(article->minutes, 2);
    EXPECT_EQ(article->site, "127.0.0.1");
    EXPECT_EQ(article->url.absoluteString(), server.url("/page1"));

    // With no h1 in the page the document's title is used, its entity already decoded by the HTML
    // parser; an h2 does not count as a title.
    const auto untitled =
        extractFrom(page("<article><h2>Sub</h2>" + paragraph(700) + "</article>", "Doc &amp; title"));
    ASSERT_TRUE(untitled);
    EXPECT_EQ(untitled->title, "Doc & title");

    routeAllHostsToServer();
    server.serve("/story", 200, "text/html", page("<article>" + paragraph(700) + "</article>"));
    BrowserTab& tab = makeTab();
    tab.load(*Url::parse("http://www.news.www.example.test/story"));
    // The title is awaited too, because a tab whose load has not begun may also report that it is
    // not loading.
    ASSERT_TRUE(waitUntil([&] { return !tab.isLoading.get() && tab.title() == "Doc title"; }));
    const auto remote = extract(tab);
    ASSERT_TRUE(remote);
    EXPECT_EQ(remote->site, "news.example.test");
}

TEST_F(ReaderExtraction, PagesWithoutAnArticle) {
    // The 700 letters would be enough in an HTML page, so it is the SVG document, not the length,
    // that gives no article.
    EXPECT_FALSE(
        extractFrom("<svg xmlns='http://www.w3.org/2000/svg' xmlns:h='http://www.w3.org/1999/xhtml' "
                    "width='10' height='10'>"
                    "<foreignObject><h:article><h:p>" +
                        std::string(700, 'a') + "</h:p></h:article></foreignObject></svg>",
                    "image/svg+xml"));
    EXPECT_FALSE(extractFrom(page("<p>Short</p>")));

    // A tab without an address is answered without a page.
    BrowserTab& blank = makeTab();
    EXPECT_FALSE(extract(blank));
}

// Each override would show in the result if the extraction used the page's own objects: innerText
// would give other texts, JSON.stringify a whole other answer, trim the text "Fake", and
// querySelectorAll no elements at all. The extraction must therefore work with built-ins that the
// page's scripts cannot replace.
TEST_F(ReaderExtraction, ThePageCannotChangeWhatTheReaderSees) {
    const auto article =
        extractFrom(page("<article><h2>Real</h2>" + paragraph(700) +
                         "</article>"
                         "<script>"
                         "Object.defineProperty(HTMLElement.prototype, 'innerText', {get() { return 'fake' + "
                         "'x'.repeat(900); }});"
                         "JSON.stringify = () => '{\"title\":\"Fake\",\"blocks\":[[\"p\",\"Fake\"]]}';"
                         "String.prototype.trim = function() { return 'Fake'; };"
                         "document.querySelectorAll = () => [];"
                         "</script>"));
    ASSERT_TRUE(article);
    EXPECT_EQ(blocksOf(*article), "h2:Real|p:a*700");
    EXPECT_EQ(article->title, "Doc title");
}
