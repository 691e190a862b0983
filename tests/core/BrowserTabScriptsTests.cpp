/*
 * Checks what a tab reads out of its page by script, the text and the declared icons, and what
 * becomes of the icons it then fetches. Most tests serve a small document, load it and wait for an
 * answer that comes through a callback. Where the moment matters, a route pauses the request and
 * keeps it, so the test can look at the state in between and answer later. The icon tests follow
 * the whole path: the declared links, the order of requests, the tab's favicon and the store of
 * its window.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "TabFixture.h"
#include "core/FaviconStore.h"
#include "core/PageScripts.h"
#include "platform/Paths.h"
#include "support/TestImages.h"

using namespace orvo;
using namespace std::chrono_literals;

namespace {

class BrowserTabScripts : public test::TabFixture {
  protected:
    // Turns the callback's answer into a return value. A timeout gives "<no answer>" instead of an
    // empty string, so a caller that expects no text can tell an empty answer from none at all.
    std::string pageText(BrowserTab& tab, std::size_t limit) {
        std::optional<std::string> text;
        tab.pageText(limit, [&](std::string result) { text = std::move(result); });
        EXPECT_TRUE(waitUntil([&] { return text.has_value(); }));
        return text.value_or("<no answer>");
    }

    std::vector<std::string> declaredIcons(BrowserTab& tab) {
        // An empty list is a valid answer for a page without icons, so "no answer yet" needs the
        // optional around it.
        std::optional<std::vector<std::string>> icons;
        PageScripts::declaredIcons(tab.webView().view(),
                                   [&](std::vector<std::string> result) { icons = std::move(result); });
        EXPECT_TRUE(waitUntil([&] { return icons.has_value(); }));
        return icons.value_or(std::vector<std::string>{"<no answer>"});
    }

    // The paths asked for so far that end in an image suffix, in order.
    std::vector<std::string> iconRequests() const {
        // Goes by the suffix, so requests for the pages themselves are left out. Repeats stay in,
        // which the test that reloads its page relies on.
        std::vector<std::string> paths;
        for (const auto& request : server.requests()) {
            if (request.path.ends_with(".png") || request.path.ends_with(".ico"))
                paths.push_back(request.path);
        }
        return paths;
    }

    static FaviconStore::Image texture(const std::string& png) {
        return Gdk::Texture::create_from_bytes(Glib::Bytes::create(png.data(), png.size()));
    }
};

// The limit counts characters as a reader sees them, not bytes or code points.
struct TextCase {
    const char* body;
    std::size_t limit;
    const char* expected;
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.body << " / " << c.limit;
}

class BrowserTabPageText : public BrowserTabScripts, public ::testing::WithParamInterface<TextCase> {};

TEST_P(BrowserTabPageText, CutsByUserPerceivedCharacters) {
    const auto& c = GetParam();
    server.serve("/text", 200, "text/html; charset=utf-8",
                 std::string("<html><head><title>T</title></head><body>") + c.body + "</body></html>");
    BrowserTab& tab = makeTab();
    load(tab, "/text");
    EXPECT_EQ(pageText(tab, c.limit), c.expected);
}

// In the fourth case a limit of 2 keeps four bytes: the e with the two bytes that belong to it,
// and the t. In the fifth, 26 bytes count as two characters and "ab" is cut off. That "ab" stands
// in a literal of its own because a hex escape takes in every hex digit after it, and a and b are
// hex digits. In the last case the script's source is not part of the text, and a blank line
// separates the paragraphs.
INSTANTIATE_TEST_SUITE_P(
    Limits,
    BrowserTabPageText,
    ::testing::Values(TextCase{"0123456789", 6000, "0123456789"},
                      TextCase{"0123456789", 4, "0123"},
                      TextCase{"0123456789", 0, ""},
                      TextCase{"e\xCC\x81te\xCC\x81", 2, "e\xCC\x81t"},
                      TextCase{"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"
                               "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"
                               "ab",
                               2,
                               "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"
                               "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"},
                      TextCase{"<p>one</p><p>two</p><script>document.write('')</script>", 100, "one\n\ntwo"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// A tab restored from a saved session that has not been shown has only its
// address: read, it loads that address first and answers with the page's
// text, also where the page is slow to come.
TEST_F(BrowserTabScripts, ARestoredTabLoadsItsPageBeforeItIsRead) {
    std::vector<SoupServerMessage*> held;
    server.route("/slow", [&](SoupServerMessage* message) {
        soup_server_message_pause(message);
        held.push_back(message);
    });
    // Made directly instead of by makeTab(), since the tab has to start from a saved address and
    // title without a web view.
    BrowserTab tab(configuration, BrowserTab::Unloaded{*Url::parse(server.url("/slow")), "Saved"});
    ASSERT_FALSE(tab.hasWebView());
    std::optional<std::string> text;
    tab.pageText(100, [&](std::string result) { text = std::move(result); });
    // Checked without waiting: the call itself has to create the view.
    EXPECT_TRUE(tab.hasWebView());
    ASSERT_TRUE(waitUntil([&] { return !held.empty(); }));
    // The request is held, so the page cannot have come. The round trip gives a premature answer
    // time to show up before the check below.
    roundTrip(tab);
    EXPECT_FALSE(text.has_value()) << "read before its page came";
    const std::string body = "<html><head><title>Slow</title></head><body>saved text</body></html>";
    // Status and body have to be in place before the message is unpaused, as that lets the server
    // send it.
    soup_server_message_set_status(held.front(), 200, nullptr);
    soup_server_message_set_response(held.front(), "text/html", SOUP_MEMORY_COPY, body.data(), body.size());
    soup_server_message_unpause(held.front());
    ASSERT_TRUE(waitUntil([&] { return text.has_value(); }));
    EXPECT_EQ(*text, "saved text");
    // Read again, the page is there at once.
    EXPECT_EQ(pageText(tab, 100), "saved text");
}

// A restored tab that closes while its page loads for a reading never
// answers, and nothing of it is touched afterwards.
TEST_F(BrowserTabScripts, ARestoredTabClosedWhileLoadingForAReadingAnswersNothing) {
    std::vector<SoupServerMessage*> held;
    server.route("/held", [&](SoupServerMessage* message) {
        soup_server_message_pause(message);
        held.push_back(message);
    });
    // Declared outside the block below, as is `held`, so both outlive the tab and a late answer
    // would be noticed.
    bool answered = false;
    {
        BrowserTab tab(configuration, BrowserTab::Unloaded{*Url::parse(server.url("/held")), "Saved"});
        tab.pageText(100, [&](std::string) { answered = true; });
        ASSERT_TRUE(waitUntil([&] { return !held.empty(); }));
    }
    // The tab is gone by now. Only then are its requests let go, with an empty 204, so that
    // whatever is left of the load ends after the tab does.
    for (auto* message : held) {
        soup_server_message_set_status(message, 204, nullptr);
        soup_server_message_unpause(message);
    }
    // The server's round trip and the pending work give a stray callback its chance to run;
    // without them `answered` would be false simply because nothing had happened yet.
    ASSERT_TRUE(server.roundTrip()) << "the server never answered a request of the test's own";
    ASSERT_TRUE(test::runPendingWork());
    EXPECT_FALSE(answered);
}

// The content is a std::string because a PNG holds zero bytes, at which a C string would end.
struct NoBodyCase {
    const char* contentType;
    std::string content;
};

TEST_F(BrowserTabScripts, DocumentsWithoutABodyGiveNoText) {
    const std::vector<NoBodyCase> cases{
        {"image/svg+xml",
         "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><text>svg</text></svg>"},
        {"image/png", test::pngImage()},
        {"text/html", "<html><frameset cols='50%,50%'><frame src='about:blank'></frameset></html>"},
    };
    BrowserTab& tab = makeTab();
    for (const auto& c : cases) {
        server.serve("/doc", 200, c.contentType, c.content);
        load(tab, "/doc");
        // The empty string has to arrive as an answer, since pageText() gives "<no answer>" when
        // the callback never comes.
        EXPECT_EQ(pageText(tab, 100), "") << c.contentType;
    }
}

TEST_F(BrowserTabScripts, ScriptsThatThrowOrGiveOtherValuesFallBack) {
    server.serve("/page", 200, "text/html", "<html><body>text</body></html>");
    BrowserTab& tab = makeTab();
    load(tab, "/page");
    for (const char* script :
         {"throw new Error('no')", "42", "({text: 'x'})", "null", "undefined", "[1, 2]"}) {
        // The outer optional says whether the callback has run, the inner one whether the script
        // gave a string. Assigning an empty value still fills the outer one, so the wait ends for
        // a script that fails.
        std::optional<std::optional<std::string>> result;
        PageScripts::evaluate(tab.webView().view(), script,
                              [&](std::optional<std::string> value) { result = std::move(value); });
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); })) << script;
        EXPECT_FALSE(result->has_value()) << script;
    }
}

TEST_F(BrowserTabScripts, ThePageCannotReachTheTabsScripts) {
    // The page's own world changes what it sees of the DOM's prototypes, not
    // what the tab's world sees.
    server.serve(
        "/hostile", 200, "text/html",
        "<html><body>real text<script>"
        "Object.defineProperty(HTMLElement.prototype, 'innerText', {get() { throw new Error('no'); }});"
        "JSON.stringify = () => { throw new Error('no'); };"
        "</script><link rel='icon' href='/i.png'></body></html>");
    BrowserTab& tab = makeTab();
    load(tab, "/hostile");
    // Both overrides are in place before this reading. Run in the page's own world, it would meet
    // a getter that throws.
    EXPECT_EQ(pageText(tab, 100), "real text");
    EXPECT_EQ(declaredIcons(tab), std::vector<std::string>{server.url("/i.png")});
}

struct IconsCase {
    const char* name;
    const char* links;
    std::vector<std::string> expected;  // paths on the server
};

void PrintTo(const IconsCase& c, std::ostream* os) {
    *os << c.name;
}

class BrowserTabIconFinder : public BrowserTabScripts, public ::testing::WithParamInterface<IconsCase> {};

// Icons with a size come first, the largest leading; those without one follow in document order.
// No more than four are returned.
TEST_P(BrowserTabIconFinder, FindsTheDeclaredIconsLargestFirst) {
    const auto& c = GetParam();
    server.serve("/icons", 200, "text/html",
                 std::string("<html><head><title>Icons</title>") + c.links + "</head><body></body></html>");
    BrowserTab& tab = makeTab();
    load(tab, "/icons");
    // The cases hold bare paths, but the answer holds absolute addresses even where the page's
    // links are relative.
    std::vector<std::string> expected;
    for (const auto& path : c.expected)
        expected.push_back(server.url(path));
    EXPECT_EQ(declaredIcons(tab), expected);
}

// In fourLargestOfSix, c counts by the larger of its two sizes, 128, followed by e with 48, a with
// 32 and f with 20, whose "abc" is skipped. The icons with "any" and with no size fall off the
// end. In onlyIconWords, "stylesheet icon" counts because one of its words is icon, while
// "mask-icon" and "apple-touch-icon shortcut" do not. The names become part of the test names, so
// they may hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Pages,
    BrowserTabIconFinder,
    ::testing::Values(IconsCase{"sizesThenNone",
                                "<link rel='icon' sizes='16x16' href='/i16.png'>"
                                "<link rel='apple-touch-icon' sizes='180x180' href='/i180.png'>"
                                "<link rel='shortcut icon' href='/plain.ico'>",
                                {"/i180.png", "/i16.png", "/plain.ico"}},
                      IconsCase{"documentOrderWithoutSizes",
                                "<link rel='icon' href='/first.png'><link rel='icon' href='/second.png'>",
                                {"/first.png", "/second.png"}},
                      IconsCase{"fourLargestOfSix",
                                "<link rel='icon' sizes='32x32' href='/a.png'>"
                                "<link rel='ICON' sizes='any' href='/b.png'>"
                                "<link rel='icon' sizes='64x64 128x128' href='/c.png'>"
                                "<link rel='Apple-Touch-Icon' href='/d.png'>"
                                "<link rel='icon' sizes='48x48' href='/e.png'>"
                                "<link rel='icon' sizes='abc 20x20' href='/f.png'>",
                                {"/c.png", "/e.png", "/a.png", "/f.png"}},
                      IconsCase{"onlyIconWords",
                                "<link rel='mask-icon' href='/mask.png'>"
                                "<link rel='apple-touch-icon-precomposed' href='/pre.png'>"
                                "<link rel='stylesheet icon' href='/word.png'>"
                                "<link rel='apple-touch-icon shortcut' href='/notexact.png'>",
                                {"/word.png"}},
                      IconsCase{"none", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Works on addresses alone, so it needs neither a tab nor a server. Entries that are not absolute
// addresses are dropped, "/relative.png" among them, and not resolved against the page.
TEST(PageScriptsCandidates, DeclaredURLsThenTheServersOwnFavicon) {
    const auto page = *Url::parse("http://127.0.0.1:8080/a/b?c");
    const auto candidates =
        PageScripts::iconCandidates({"https://cdn.example/i.png", "not a url", "", "/relative.png"}, page);
    std::vector<std::string> texts;
    for (const auto& url : candidates)
        texts.push_back(url.absoluteString());
    EXPECT_EQ(texts,
              (std::vector<std::string>{"https://cdn.example/i.png", "http://127.0.0.1:8080/favicon.ico"}));

    // The favicon's address keeps the page's scheme, host and port and replaces the path. An IPv6
    // host keeps its brackets, and about:blank has no host to ask, so it yields no candidate.
    EXPECT_EQ(PageScripts::iconCandidates({}, *Url::parse("https://example.com/x")).back().absoluteString(),
              "https://example.com/favicon.ico");
    EXPECT_EQ(PageScripts::iconCandidates({}, *Url::parse("http://[::1]:81/")).back().absoluteString(),
              "http://[::1]:81/favicon.ico");
    EXPECT_TRUE(PageScripts::iconCandidates({}, *Url::parse("about:blank")).empty());
}

TEST_F(BrowserTabScripts, AFinishedLoadTriesTheDeclaredIconsThenTheFaviconAndKeepsTheFirstImage) {
    const std::string png = test::pngImage(8);
    server.serve("/site", 200, "text/html",
                 "<html><head><title>Site</title>"
                 "<link rel='icon' sizes='16x16' href='/small.png'>"
                 "<link rel='apple-touch-icon' sizes='180x180' href='/big.png'>"
                 "</head></html>");
    // The larger icon is tried first and fails, so the smaller one is taken and /favicon.ico is
    // not requested.
    server.serve("/big.png", 404, "text/plain", "gone");
    server.serve("/small.png", 200, "image/png", png);
    BrowserTab& tab = makeTab();
    load(tab, "/site");
    ASSERT_TRUE(waitUntil([&] { return static_cast<bool>(tab.favicon.get()); }));
    EXPECT_EQ(iconRequests(), (std::vector<std::string>{"/big.png", "/small.png"}));
    EXPECT_EQ(tab.favicon.get()->get_width(), 8);
    // The store is keyed by the host alone, without the port.
    EXPECT_EQ(tab.faviconStore().icon("127.0.0.1"), tab.favicon.get());

    // Now both declared icons fail, so the reload has to go on to /favicon.ico. Its width of 12
    // instead of 8 keeps the wait below from being met by the icon of the first load.
    server.serve("/small.png", 404, "text/plain", "gone");
    server.serve("/favicon.ico", 200, "image/png", test::pngImage(12));
    webkit_web_view_reload(tab.webView().view());
    ASSERT_TRUE(waitUntil([&] { return tab.favicon.get() && tab.favicon.get()->get_width() == 12; }));
    // The list spans both loads: two requests from the first and three from the second, so the
    // icons are fetched anew on a reload.
    EXPECT_EQ(iconRequests(),
              (std::vector<std::string>{"/big.png", "/small.png", "/big.png", "/small.png", "/favicon.ico"}));
}

// A page that names icons declaring 65535 by 65535 pixels, half a gigabyte
// of pixels each for a few hundred kilobytes on the wire: each is fetched,
// refused by its header without reaching a decoder, and the next candidate is
// tried, while the main loop goes on turning.
TEST_F(BrowserTabScripts, IconBombsAreRefusedByTheirHeadersAndTheLoopKeepsTurning) {
    const Bytes png = test::pngBomb(65535, 65535);
    const std::vector<std::pair<std::string, Bytes>> bombs = {
        {"/bomb.png", png},
        {"/bomb.ico", test::icoHolding(png)},
        {"/bomb.gif", test::gifImage(65535, 65535)},
        {"/bomb.webp", test::webpDeclaring(65535, 65535)},
    };
    // A heartbeat above the loop's ordinary work, as a pause would stop it.
    std::size_t beats = 0;
    // At high priority ordinary sources cannot crowd the heartbeat out; the beats stop only while
    // a callback holds up the loop.
    const guint heartbeat = g_timeout_add_full(
        G_PRIORITY_HIGH, 10,
        [](gpointer data) -> gboolean {
            ++*static_cast<std::size_t*>(data);
            return G_SOURCE_CONTINUE;
        },
        &beats, nullptr);
    std::vector<std::size_t> beatsAtRequest;
    std::vector<std::string> requested;
    std::string links;
    const auto serveIcon = [&](const std::string& path, const Bytes& body) {
        // The path and body are copied into the handler because it runs after this call has
        // returned, and the favicon's body is a temporary. The counters are captured by reference,
        // as the test reads them afterwards.
        server.route(path, [&beatsAtRequest, &beats, &requested, path, body](SoupServerMessage* message) {
            beatsAtRequest.push_back(beats);
            requested.push_back(path);
            soup_server_message_set_status(message, 200, nullptr);
            soup_server_message_set_response(message, "image/png", SOUP_MEMORY_COPY,
                                             reinterpret_cast<const char*>(body.data()), body.size());
        });
    };
    // Four bombs are as many declared icons as a page gets tried, so a fifth link here would be
    // left out and never requested.
    for (const auto& [path, body] : bombs) {
        links += "<link rel='icon' href='" + path + "'>";
        serveIcon(path, body);
    }
    const std::string small = test::pngImage(8);
    serveIcon("/favicon.ico", Bytes(small.begin(), small.end()));
    server.serve("/bombs", 200, "text/html", "<html><head><title>Bombs</title>" + links + "</head></html>");

    BrowserTab& tab = makeTab();
    load(tab, "/bombs");
    ASSERT_TRUE(waitUntil([&] { return static_cast<bool>(tab.favicon.get()); }));
    // The 8 pixel image is the last candidate, so reaching it means that all four bombs were
    // turned down.
    EXPECT_EQ(tab.favicon.get()->get_width(), 8) << "a bomb was taken for the icon";
    EXPECT_EQ(tab.faviconStore().icon("127.0.0.1"), tab.favicon.get());
    // Sorted because the test is about each one being requested once, not about their order.
    std::sort(requested.begin(), requested.end());
    EXPECT_EQ(requested,
              (std::vector<std::string>{"/bomb.gif", "/bomb.ico", "/bomb.png", "/bomb.webp", "/favicon.ico"}));
    // The heartbeat goes on after the icons were handled.
    const std::size_t handled = beats;
    // Asks for two more beats, so a single one that was already due is not enough.
    EXPECT_TRUE(waitUntil([&] { return beats > handled + 1; }));
    EXPECT_EQ(beatsAtRequest.size(), 5u);
    EXPECT_TRUE(std::is_sorted(beatsAtRequest.begin(), beatsAtRequest.end()));
    g_source_remove(heartbeat);
}

TEST_F(BrowserTabScripts, AnIconThatArrivesAfterTheTabMovedOnGoesOnlyToTheStore) {
    std::vector<SoupServerMessage*> held;
    // The page declares no icon, so its only candidate is the /favicon.ico held below.
    server.serve("/site", 200, "text/html", "<html><head><title>Site</title></head></html>");
    server.route("/favicon.ico", [&](SoupServerMessage* message) {
        soup_server_message_pause(message);
        held.push_back(message);
    });
    server.serve("/elsewhere", 200, "text/html", "<html><head><title>Elsewhere</title></head></html>");
    BrowserTab& tab = makeTab();
    const std::string host = "127.0.0.1";
    load(tab, "/site");
    ASSERT_TRUE(waitUntil([&] { return !held.empty(); }));

    // The same server under another name: for the tab and the store this is a different host, so
    // one server can play both sites.
    const std::string other = "http://localhost:" + std::to_string(server.port()) + "/elsewhere";
    webkit_web_view_load_uri(tab.webView().view(), other.c_str());
    // The icon download gives up after eight seconds, so answer as soon as
    // the tab has left the host.
    ASSERT_TRUE(
        waitUntil([&] { return tab.url.get() && tab.url.get()->percentEncodedHost() == "localhost"; }));
    const std::string png = test::pngImage(6);
    for (auto* message : held) {
        soup_server_message_set_status(message, 200, nullptr);
        soup_server_message_set_response(message, "image/png", SOUP_MEMORY_COPY, png.data(), png.size());
        soup_server_message_unpause(message);
    }
    // The late image is still filed under the host it was fetched for, although the tab no longer
    // shows that host.
    ASSERT_TRUE(waitUntil([&] {
        auto icon = tab.faviconStore().icon(host);
        return icon && icon->get_width() == 6;
    }));
    ASSERT_TRUE(waitUntil([&] { return tab.title() == "Elsewhere"; }));
    // Gives a wrongly delivered icon time to reach the tab. The tab may have no favicon at all, so
    // the pointer is tested before the width.
    roundTrip(tab);
    EXPECT_FALSE(tab.favicon.get() && tab.favicon.get()->get_width() == 6);
}

// A private window's icons stay in its own memory: nothing reaches the icon
// files, and the store that normal windows read never holds them. A normal
// window's icons go to both.
TEST_F(BrowserTabScripts, APrivateWindowsIconsStayInMemory) {
    server.serve("/site", 200, "text/html",
                 "<html><head><title>Site</title><link rel='icon' href='/i.png'></head></html>");
    server.serve("/i.png", 200, "image/png", test::pngImage(8));
    const auto folder = Paths::dataDir() / "Favicons";
    // The private case uses makeTab() and with it the fixture's configuration, so the normal
    // window needs one of its own.
    auto normal = WebViewConfiguration::make(false, Uuid::random(), "Version/26.0 Safari/605.1.15");
    struct Case {
        bool isPrivate;
        std::string host;
    };
    // Each kind of window gets its own host name. The stores are keyed by host, so an icon found
    // in the wrong one can only have come from the window under test.
    const Case cases[] = {{true, "127.0.0.1"}, {false, "localhost"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        const auto address = "http://" + c.host + ":" + std::to_string(server.port()) + "/site";
        std::unique_ptr<BrowserTab> own;
        BrowserTab* tab = nullptr;
        if (c.isPrivate) {
            tab = &makeTab(Url::parse(address));
        } else {
            own = std::make_unique<BrowserTab>(normal, Url::parse(address));
            own->webView().widget().set_size_request(200, 150);
            box.append(own->webView().widget());
            tab = own.get();
        }
        ASSERT_TRUE(waitUntil([&] { return static_cast<bool>(tab->favicon.get()); }));
        EXPECT_EQ(&tab->faviconStore(), &FaviconStore::forWindow(c.isPrivate));
        ASSERT_TRUE(waitUntil([&] { return tab->faviconStore().icons().contains(c.host); }))
            << "the icon never reached its window's store";
        roundTrip(*tab);
        // The host has to be in exactly one of the two stores, the one for its kind of window, and
        // its file has to exist only for the normal one. Checking both cases shows that the
        // private window's missing file is not just an icon that was never written for anyone.
        const auto& shared = FaviconStore::shared().icons();
        const auto& privateIcons = FaviconStore::forPrivateWindows().icons();
        EXPECT_EQ(shared.contains(c.host), !c.isPrivate);
        EXPECT_EQ(privateIcons.contains(c.host), c.isPrivate);
        EXPECT_EQ(std::filesystem::exists(folder / (c.host + ".png")), !c.isPrivate);
        // `own` is destroyed at the end of each turn, so its widget leaves the box while the tab
        // still exists.
        if (own)
            box.remove(own->webView().widget());
    }
}

}  // namespace
