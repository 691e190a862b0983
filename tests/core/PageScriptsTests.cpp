// The page scripts run by the module in the page's web process, seen from
// the UI process: what answers come back, from which world the script sees
// the page, and how a page that goes away ends an evaluation.

#include <algorithm>

#include <gtest/gtest.h>

#include "TabFixture.h"
#include "core/PageScripts.h"
#include "platform/GObjectRef.h"
#include "webprocess/PageScriptMessage.h"
#include "support/Limits.h"

using namespace orvo;
using namespace std::chrono_literals;

namespace {

// Every answer an evaluation gave, so that a second one shows.
struct Answers {
    std::vector<std::optional<std::string>> given;
};

class PageScriptsTest : public test::TabFixture {
  protected:
    std::shared_ptr<Answers> start(BrowserTab& tab, const std::string& script) {
        auto answers = std::make_shared<Answers>();
        PageScripts::evaluate(
            tab.webView().view(), script.c_str(),
            [answers](std::optional<std::string> value) { answers->given.push_back(value); });
        return answers;
    }

    std::optional<std::string> evaluate(BrowserTab& tab, const std::string& script) {
        auto answers = start(tab, script);
        EXPECT_TRUE(waitUntil([&] { return !answers->given.empty(); })) << script;
        return answers->given.empty() ? std::optional<std::string>("<no answer>") : answers->given.front();
    }

    // A path whose requests the server keeps unanswered until release()
    // answers them with `body`.
    void holdRequestsTo(const std::string& path,
                        const std::string& type = "text/plain",
                        const std::string& body = "go") {
        server.route(path, [this, path, type, body](SoupServerMessage* message) {
            soup_server_message_pause(message);
            held_.push_back({GRef<SoupServerMessage>::ref(message), path, type, body});
        });
    }
    bool holding(const std::string& path = "/hold") const {
        return std::any_of(held_.begin(), held_.end(), [&](const Held& held) { return held.path == path; });
    }
    void release(const std::string& path = "/hold") {
        for (auto& held : held_) {
            if (held.path != path)
                continue;
            soup_server_message_set_status(held.message.get(), 200, nullptr);
            soup_server_message_set_response(held.message.get(), held.type.c_str(), SOUP_MEMORY_COPY,
                                             held.body.data(), held.body.size());
            soup_server_message_unpause(held.message.get());
        }
        std::erase_if(held_, [&](const Held& held) { return held.path == path; });
    }

    // A script that waits in the page for the server's answer to `path`,
    // then gives a string.
    static std::string waitingScript(const std::string& path) {
        return "(() => { const request = new XMLHttpRequest(); request.open('GET', '" + path +
               "', false); request.send(); return 'answered'; })()";
    }

    struct Held {
        GRef<SoupServerMessage> message;
        std::string path;
        std::string type;
        std::string body;
    };
    std::vector<Held> held_;
};

struct ResultCase {
    const char* script;
    std::optional<std::string> expected;
};

void PrintTo(const ResultCase& c, std::ostream* os) {
    *os << std::string(c.script).substr(0, 60);
}

class PageScriptsResults : public PageScriptsTest, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(PageScriptsResults, OnlyAStringValueIsAnAnswer) {
    server.serve("/page", 200, "text/html; charset=utf-8",
                 "<html><head><title>T</title></head><body><p id='p'>caf\xC3\xA9</p></body></html>");
    BrowserTab& tab = makeTab();
    load(tab, "/page");
    EXPECT_EQ(evaluate(tab, GetParam().script), GetParam().expected);
}

const std::vector<ResultCase> resultCases{
    {"document.getElementById('p').textContent", "caf\xC3\xA9"},
    {"'\\u{1F600} ' + document.title", "\xF0\x9F\x98\x80 T"},
    {"''", ""},
    {"'x'.repeat(1 << 22)", std::string(1 << 22, 'x')},
    // A lone half of a surrogate pair has no UTF-8 form: it arrives as
    // U+FFFD, with the rest of the text.
    {"'a\\uD800b\\uDC00'",
     "a\xEF\xBF\xBD"
     "b\xEF\xBF\xBD"},
    {"throw new Error('no')", std::nullopt},
    {"throw 'a string thrown'", std::nullopt},
    {"Promise.resolve('later')", std::nullopt},
    {"new String('boxed')", std::nullopt},
    {"7", std::nullopt},
    {"document.body", std::nullopt},
    {"undefined", std::nullopt},
    {"(", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Values, PageScriptsResults, ::testing::ValuesIn(resultCases), [](const auto& info) {
    return "case" + std::to_string(info.index);
});

TEST_F(PageScriptsTest, TheScriptsWorldIsApartFromThePagesBothWays) {
    server.serve("/page", 200, "text/html",
                 "<html><body>text<script>"
                 "var pageSecret = 'page'; window.shared = 'page'; window.keptStringify = JSON.stringify;"
                 "JSON.stringify = () => 'changed by the page';"
                 "Array.prototype.map = () => ['changed by the page'];"
                 "</script></body></html>");
    BrowserTab& tab = makeTab();
    load(tab, "/page");
    EXPECT_EQ(evaluate(tab, "typeof pageSecret + ' ' + typeof window.shared"), "undefined undefined");
    EXPECT_EQ(evaluate(tab, "JSON.stringify([1, 2].map((n) => n * 2))"), "[2,4]");
    // Both worlds see the one document.
    EXPECT_EQ(evaluate(tab, "document.body.firstChild.textContent"), "text");

    // And what the script leaves in its world, the page never sees.
    EXPECT_EQ(evaluate(tab, "var scriptMark = 'ours'; window.alsoOurs = 1; scriptMark"), "ours");
    runPageScript(tab, "JSON.stringify = window.keptStringify");
    EXPECT_EQ(evaluateJson(tab, "[typeof scriptMark, typeof window.alsoOurs, window.shared]"),
              R"(["undefined","undefined","page"])");
    // The world lasts for the page's life: the script's own globals are still there.
    EXPECT_EQ(evaluate(tab, "scriptMark"), "ours");
}

TEST_F(PageScriptsTest, AnAnswerFromAPageReplacedMeanwhileIsNoneAndComesOnce) {
    holdRequestsTo("/hold");
    holdRequestsTo("/b", "text/html", "<html><body>b</body></html>");
    server.servePage("a");
    BrowserTab& tab = makeTab();
    load(tab, "/a");

    struct Seen {
        bool committed = false;
        bool finished = false;
    } seen;
    const gulong handler =
        g_signal_connect(tab.webView().view(), "load-changed",
                         G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                             auto* seen = static_cast<Seen*>(data);
                             if (event == WEBKIT_LOAD_COMMITTED)
                                 seen->committed = true;
                             else if (event == WEBKIT_LOAD_FINISHED)
                                 seen->finished = true;
                         }),
                         &seen);
    // The next page is on another site, so it loads in a web process of its
    // own. Its request is held until that process is up and the script waits
    // in the first page's, so the page is replaced soon after the script
    // begins: the engine gives up on a process that stays busy for long.
    const std::string otherSite = "http://localhost:" + std::to_string(server.port()) + "/b";
    webkit_web_view_load_uri(tab.webView().view(), otherSite.c_str());
    ASSERT_TRUE(waitUntil([&] { return holding("/b"); })) << "the next page was never asked for";
    auto answers = start(tab, waitingScript("/hold"));
    ASSERT_TRUE(waitUntil([&] { return holding("/hold"); })) << "the script never asked the server";
    release("/b");
    ASSERT_TRUE(waitUntil([&] { return seen.committed; })) << "the next page never committed";
    EXPECT_TRUE(answers->given.empty());

    release("/hold");
    ASSERT_TRUE(waitUntil([&] { return !answers->given.empty(); })) << "the evaluation never ended";
    roundTrip(tab);
    ASSERT_EQ(answers->given.size(), 1u);
    EXPECT_EQ(answers->given.front(), std::nullopt);
    // The page shown now answers as usual, once its body has arrived: the
    // commit only said that it had begun to.
    ASSERT_TRUE(waitUntil([&] { return seen.finished; })) << "the next page never finished loading";
    g_signal_handler_disconnect(tab.webView().view(), handler);
    EXPECT_EQ(evaluate(tab, "document.body.textContent"), "b");
}

TEST_F(PageScriptsTest, AWebProcessEndedDuringTheScriptGivesNoneOnce) {
    holdRequestsTo("/hold");
    server.servePage("a");
    BrowserTab& tab = makeTab();
    load(tab, "/a");
    auto answers = start(tab, waitingScript("/hold"));
    ASSERT_TRUE(waitUntil([&] { return holding(); }));

    webkit_web_view_terminate_web_process(tab.webView().view());
    ASSERT_TRUE(waitUntil([&] { return !answers->given.empty(); }));
    release();
    // The process that could answer is gone: what is left to come would come
    // from the server and this loop.
    ASSERT_TRUE(server.roundTrip()) << "the server never answered a request of the test's own";
    ASSERT_TRUE(test::runPendingWork());
    ASSERT_EQ(answers->given.size(), 1u);
    EXPECT_EQ(answers->given.front(), std::nullopt);
}

// A web process without the module (here: one of a context that was never
// told where it is) leaves the request unhandled, which answers at once.
TEST_F(PageScriptsTest, APageWithoutTheModuleAnswersNoneAtOnce) {
    server.serve("/page", 200, "text/html", "<html><body>text</body></html>");
    auto context = GRef<WebKitWebContext>::adopt(webkit_web_context_new());
    auto view = GRef<WebKitWebView>::sink(
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(), nullptr)));
    bool loaded = false;
    g_signal_connect(view.get(), "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer done) {
                         if (event == WEBKIT_LOAD_FINISHED)
                             *static_cast<bool*>(done) = true;
                     }),
                     &loaded);
    webkit_web_view_load_uri(view.get(), server.url("/page").c_str());
    ASSERT_TRUE(waitUntil([&] { return loaded; }));

    std::vector<std::optional<std::string>> answers;
    PageScripts::evaluate(view.get(), "document.body.textContent",
                          [&](std::optional<std::string> value) { answers.push_back(value); });
    ASSERT_TRUE(waitUntil([&] { return !answers.empty(); }, test::patience));
    EXPECT_EQ(answers, std::vector<std::optional<std::string>>{std::nullopt});
    g_signal_handlers_disconnect_by_data(view.get(), &loaded);
}

struct ForeignMessage {
    const char* name;
    GVariant* (*parameters)();
};

void PrintTo(const ForeignMessage& c, std::ostream* os) {
    *os << c.name;
}

class PageScriptsForeignMessages : public PageScriptsTest,
                                   public ::testing::WithParamInterface<ForeignMessage> {};

// The module takes its own request only; any other message, or its own name
// with anything but a script, is left unhandled and runs nothing.
TEST_P(PageScriptsForeignMessages, AreLeftUnhandled) {
    server.serve("/page", 200, "text/html", "<html><body>text</body></html>");
    BrowserTab& tab = makeTab();
    load(tab, "/page");
    GVariant* parameters = GetParam().parameters ? GetParam().parameters() : nullptr;
    struct Outcome {
        bool done = false;
        bool unhandled = false;
    } outcome;
    webkit_web_view_send_message_to_page(
        tab.webView().view(), webkit_user_message_new(GetParam().name, parameters), nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* out = static_cast<Outcome*>(data);
            GError* error = nullptr;
            WebKitUserMessage* reply =
                webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, &error);
            out->unhandled = !reply && g_error_matches(error, WEBKIT_USER_MESSAGE_ERROR,
                                                       WEBKIT_USER_MESSAGE_UNHANDLED_MESSAGE);
            g_clear_object(&reply);
            g_clear_error(&error);
            out->done = true;
        },
        &outcome);
    ASSERT_TRUE(waitUntil([&] { return outcome.done; }));
    EXPECT_TRUE(outcome.unhandled);
    // Had any of them run as a script, the page would show it.
    EXPECT_EQ(evaluateJson(tab, "document.title"), R"("")");
}

INSTANTIATE_TEST_SUITE_P(
    Messages,
    PageScriptsForeignMessages,
    ::testing::Values(ForeignMessage{"orvo.other",
                                     [] { return g_variant_new_string("document.title = 'ran'"); }},
                      ForeignMessage{PageScriptMessage::name, nullptr},
                      ForeignMessage{PageScriptMessage::name,
                                     [] { return g_variant_new("(s)", "document.title = 'ran'"); }},
                      ForeignMessage{PageScriptMessage::name, [] { return g_variant_new_int32(1); }},
                      ForeignMessage{PageScriptMessage::name,
                                     [] { return g_variant_new_bytestring("document.title = 'ran'"); }}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
