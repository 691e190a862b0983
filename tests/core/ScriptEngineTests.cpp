// The UI process leaves every script of a page to the page's web process:
// running a tab's page scripts makes no JavaScript engine in this process.
// Each test runs in a process of its own, so no earlier test made one.

#include <gtest/gtest.h>

#include "PageEvaluation.h"
#include "ScriptEngineWatch.h"
#include "TabFixture.h"
#include "core/PageScripts.h"
#include "core/ReaderArticle.h"

using namespace orvo;

namespace {

class UIProcessScriptEngine : public test::TabFixture {};

TEST_F(UIProcessScriptEngine, PageScriptsMakeNoEngineHere) {
    std::string article =
        "<html><head><title>Story</title><link rel='icon' href='/i.png'></head><body><article>";
    for (int i = 0; i < 8; ++i)
        article += "<p>" + std::string(120, 'a' + i) + "</p>";
    article += "</article></body></html>";
    server.serve("/story", 200, "text/html", article);
    server.serve("/i.png", 200, "image/png", test::pngImage());
    BrowserTab& tab = makeTab();
    load(tab, "/story");
    // The finished load looked for the page's icons with a script, and took
    // the one it declares.
    ASSERT_TRUE(waitUntil([&] { return server.hits("/i.png") > 0; }));

    std::optional<std::string> text;
    tab.pageText(50, [&](std::string value) { text = std::move(value); });
    std::optional<std::optional<ReaderArticle>> reader;
    ReaderArticle::extract(tab, [&](std::optional<ReaderArticle> value) { reader = std::move(value); });
    std::optional<std::optional<std::string>> thrown;
    PageScripts::evaluate(tab.webView().view(), "throw new Error('no')",
                          [&](std::optional<std::string> value) { thrown = std::move(value); });
    ASSERT_TRUE(waitUntil([&] { return text && reader && thrown; }));
    EXPECT_EQ(*text, std::string(50, 'a'));
    ASSERT_TRUE(reader->has_value());
    EXPECT_EQ((*reader)->title, "Story");
    EXPECT_FALSE(thrown->has_value());

    EXPECT_EQ(test::scriptEnginesMade(), 0);

    // The watch does see the engine that a script value handed to this
    // process makes.
    EXPECT_EQ(test::evaluatePageJson(tab.webView().view(), "document.title"), R"("Story")");
    EXPECT_GT(test::scriptEnginesMade(), 0);
}

}  // namespace
