/*
 * Runs SearchSuggester against a local HTTP server that answers as the suggestion engines do. Text
 * goes in through update, the request is recorded in asked, the reply comes from answers, and each
 * change signal adds the shown state to published. Tests set up answers, delays or refuseNext
 * before the update they should affect, then run the main loop through settle. The static
 * functions mayAsk, parse and distance are checked from tables without a server.
 */
#include <gtest/gtest.h>

#include <glib.h>

#include "notch/SearchSuggester.h"
#include "platform/Defaults.h"
#include "platform/MainLoop.h"
#include "support/Frames.h"
#include "support/Limits.h"
#include "support/TestServer.h"

using namespace orvo;
using namespace std::chrono_literals;

namespace {

Bytes bytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// Stands in for the four engines' suggestion endpoints: answers each text
// from a table (the text echoed with no suggestions when it has no entry),
// optionally late or refused, and records what was asked.
class SuggesterTest : public testing::Test {
  protected:
    struct Asked {
        std::string path;
        std::string text;
        std::string acceptLanguage;
        std::chrono::steady_clock::time_point at;
    };

    // The suggester already exists here, built by its member initialiser. Both settings are
    // removed so that a value left behind cannot choose the engine or turn suggestions off.
    void SetUp() override {
        Defaults::standard().remove("searchSuggestions");
        Defaults::standard().remove("searchEngine");
        for (const char* path : {"/complete/search", "/ac/", "/osjson.aspx", "/autocomplete"})
            server.route(path, [this, path](SoupServerMessage* message) { handle(path, message); });
        suggester->signalChanged().connect([this] {
            published.push_back({suggester->forQuery(), suggester->predictions()});
        });
    }
    void TearDown() override { Defaults::standard().remove("searchEngine"); }

    void handle(const std::string& path, SoupServerMessage* message) {
        const char* query = g_uri_get_query(soup_server_message_get_uri(message));
        // With these flags a plus sign stays a plus, so a space has to arrive percent-encoded for
        // the recorded text to match. An unparsable query gives null, which counts as empty text.
        GHashTable* params = g_uri_parse_params(query ? query : "", -1, "&", G_URI_PARAMS_NONE, nullptr);
        const char* q = params ? static_cast<const char*>(g_hash_table_lookup(params, "q")) : nullptr;
        if (!q && params)
            q = static_cast<const char*>(g_hash_table_lookup(params, "query"));
        const std::string text = q ? q : "";
        if (params)
            g_hash_table_unref(params);
        const char* language =
            soup_message_headers_get_one(soup_server_message_get_request_headers(message), "Accept-Language");
        asked.push_back({path, text, language ? language : "", std::chrono::steady_clock::now()});

        int code = 200;
        // A refusal changes only the status. The body is still the table's answer, so a suggester
        // that ignored the status would show it.
        if (refuseNext > 0) {
            --refuseNext;
            code = 503;
        }
        const auto found = answers.find(text);
        const std::string body = found != answers.end() ? found->second : "[\"" + text + "\",[]]";
        auto respond = [code, body](SoupServerMessage* m) {
            soup_server_message_set_status(m, static_cast<guint>(code), nullptr);
            soup_server_message_set_response(m, "application/x-suggestions+json", SOUP_MEMORY_COPY,
                                             body.data(), body.size());
        };
        if (auto delay = delays.find(text); delay != delays.end()) {
            // The extra reference keeps the paused message alive until the timer has written its
            // answer. The timer runs after handle has returned, which is why respond holds its own
            // copies of code and body. lateAnswers goes up last, once the answer has been
            // released.
            g_object_ref(message);
            soup_server_message_pause(message);
            later.push_back(Timer::after(delay->second, [this, message, respond] {
                respond(message);
                soup_server_message_unpause(message);
                g_object_unref(message);
                ++lateAnswers;
            }));
            return;
        }
        respond(message);
    }

    // Waits until the pending request, if any, has ended.
    bool settle() {
        // Returns at once when nothing is pending, as for a cached text. It relies on isPending
        // being true from update on, through the typing pause too; otherwise it would return
        // before the request was sent.
        return runMainLoopUntil([this] { return !suggester->isPending(); }, test::patience);
    }
    // The anchor for checks that nothing more came: the suggester asks on
    // this loop over loopback, so once its ready work has run and a request
    // of the test's own has come back, whatever it asked has arrived and
    // whatever was answered has been read.
    void anchor() {
        ASSERT_TRUE(test::runPendingWork());
        ASSERT_TRUE(server.roundTrip()) << "the server never answered a request of the test's own";
        ASSERT_TRUE(test::runPendingWork());
    }

    // The suggester's initialiser needs the server's URL, so server has to be declared before it.
    // Members are destroyed in reverse, so the suggester goes before the server and before
    // published, which its signal handler writes to.
    test::TestServer server;
    std::map<std::string, std::string> answers;
    std::map<std::string, std::chrono::milliseconds> delays;
    int refuseNext = 0;
    int lateAnswers = 0;
    std::vector<Asked> asked;
    std::vector<Timer> later;
    std::vector<std::pair<std::string, std::vector<std::string>>> published;
    std::unique_ptr<SearchSuggester> suggester = SearchSuggester::withOriginForTesting(server.url(""));
};

using List = std::vector<std::string>;

}  // namespace

// Length is counted in characters, not bytes. "123456789" is refused for its nine digits, and so
// is "1234567 8", which has eight digits but is nine characters long with its space. The dot in
// "example.com" gets it refused, while a dot at the end of the text or in 2.5 does not.
TEST(SearchSuggesterGates, TextThatMayBeSent) {
    struct Case {
        std::string text;
        bool expected;
    };
    const Case cases[] = {
        {"solar eclipse", true},
        {"", false},
        {std::string(120, 'a'), true},
        {std::string(121, 'a'), false},
        {[] {
             std::string s;
             for (int i = 0; i < 120; ++i)
                 s += "\u00E9";  // 120 characters, 240 bytes
             return s;
         }(),
         true},
        {"write to Ann.Lee@Example.COM today", false},
        {"mail ann@example.c now", true},  // a one-letter top-level part is no address
        {"call 555 123 4567", false},
        {"card 4111-1111-1111-1111", false},
        {"12345678", true},  // eight digits are not yet a long number
        {"123456789", false},
        {"1234567 8", false},
        {"12345678 apples", true},
        {"example.com", false},
        {"http stuff", false},
        {"trailing dot.", true},
        {"what is 2.5 times 4", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SearchSuggester::mayAsk(c.text), c.expected) << '"' << c.text << '"';
}

// The first answer fills both the display and the cache, so the first two cases ask for a text
// that could be shown at once, and the private flag or the setting has to hide it. forQuery still
// follows the typed text, trimmed and without its bang.
TEST_F(SuggesterTest, ClosedGatesClearAtOnceAndAskNothing) {
    answers["rust"] = R"(["rust",["rust lang","rust game"]])";
    suggester->update("rust", false);
    ASSERT_TRUE(settle());
    ASSERT_EQ(suggester->predictions(), (List{"rust lang", "rust game"}));

    struct Case {
        const char* text;
        bool isPrivate;
        bool setting;
        const char* forQuery;
    };
    const Case cases[] = {
        {"  rust  ", true, true, "rust"},  // private: even a cached text is not shown
        {"rust", false, false, "rust"},    // suggestions turned off
        {"   ", false, true, ""},
        {"rust-lang.org", false, true, "rust-lang.org"},
        {"mail ann@example.com ", false, true, "mail ann@example.com"},
        {"!w example.com", false, true, "example.com"},
    };
    const auto before = asked.size();
    for (const auto& c : cases) {
        Defaults::standard().setBool("searchSuggestions", c.setting);
        suggester->update(c.text, c.isPrivate);
        EXPECT_TRUE(suggester->predictions().empty()) << c.text;
        EXPECT_EQ(suggester->forQuery(), c.forQuery) << c.text;
        // anchor does not wait out the typing pause, so this is the check that rules out a request
        // still waiting to be sent.
        EXPECT_FALSE(suggester->isPending()) << c.text;
    }
    Defaults::standard().remove("searchSuggestions");
    anchor();
    EXPECT_EQ(asked.size(), before);
}

// The list is the second element, and whatever follows it is ignored. The query itself stays in
// the parsed list; it is left out only when the suggester shows its predictions.
TEST(SearchSuggesterParse, EachEngineAnswerShape) {
    struct Case {
        const char* engine;
        std::string body;
        List expected;
    };
    const Case cases[] = {
        {"google",
         R"(["rust",["rust","rust lang","rustlings"],[],{"google:suggestsubtypes":[[512],[512],[512]]}])",
         {"rust", "rust lang", "rustlings"}},
        {"duckduckgo", R"(["rust",["rust","rust programming"]])", {"rust", "rust programming"}},
        {"bing", R"(["rust",["rust game","rust update"],[],[],{"x":1}])", {"rust game", "rust update"}},
        {"ecosia", R"(["rust",["rust belt"]])", {"rust belt"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SearchSuggester::parse(bytes(c.body)), c.expected) << c.engine;
}

// A wrong shape gives an empty list, not part of one: the number 2 between two strings costs both
// of them. The first element may be anything, so 7 in the query's place still gives "a".
TEST(SearchSuggesterParse, OtherShapesAndCleaning) {
    struct Case {
        std::string body;
        List expected;
    };
    const Case cases[] = {
        {"", {}},
        {"not json", {}},
        {R"({"q":"rust","s":["a"]})", {}},
        {R"(["rust"])", {}},
        {R"(["rust","rust lang"])", {}},
        {R"(["rust",["rust lang",2,"rust game"]])", {}},
        {R"(["rust",[]])", {}},
        {R"([7,["a"]])", {"a"}},
        // Trimmed, blanks dropped, case-insensitive repeats once in the first letters.
        {R"(["r",["  Rust Lang ","rust lang","\t","","RUST game","rust GAME"]])", {"Rust Lang", "RUST game"}},
        // At most six, in the engine's order.
        {R"(["r",["a","b","c","d","e","f","g","h"]])", {"a", "b", "c", "d", "e", "f"}},
        // ISO Latin-1 is read through the retry.
        {"[\"caf\xE9\",[\"caf\xE9 cr\xE8me\",\"na\xEFve\"]]", {"caf\u00E9 cr\u00E8me", "na\u00EFve"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SearchSuggester::parse(bytes(c.body)), c.expected) << c.body;
}

TEST_F(SuggesterTest, WaitsForAPauseAndAsksOnceForTheLastText) {
    answers["rus"] = R"(["rus",["russia","rust"]])";
    suggester->update("r", false);
    suggester->update("ru", false);
    // The loop runs between the keys, as it does between real presses; a
    // stop of a fixed length would come near the pause on a busy machine.
    ASSERT_TRUE(test::runPendingWork());
    suggester->update("rus", false);
    const auto lastTyped = std::chrono::steady_clock::now();
    ASSERT_TRUE(settle());
    // Each update replaces the text still waiting for its pause, so "r" and "ru" never reach the
    // server.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_GE(asked[0].at - lastTyped, SearchSuggester::pause) << "asked before the pause";
    EXPECT_EQ(asked[0].path, "/complete/search");
    EXPECT_EQ(asked[0].text, "rus");
    EXPECT_EQ(suggester->predictions(), (List{"russia", "rust"}));
    EXPECT_EQ(suggester->forQuery(), "rus");
    // Nothing was published while typing: the old (empty) answer stayed.
    ASSERT_EQ(published.size(), 1u);
}

TEST_F(SuggesterTest, AnswersAreRememberedByTheirText) {
    answers["rust"] = R"(["rust",["rust lang"]])";
    suggester->update("rust", false);
    ASSERT_TRUE(settle());
    // "rus" has no entry and gets an empty list. Asking for it moves the display off "rust", so
    // the list checked next has to come from the cache.
    suggester->update("rus", false);
    ASSERT_TRUE(settle());
    ASSERT_EQ(asked.size(), 2u);

    // The cache ignores case and outer spaces, while forQuery keeps the letters as typed. The loop
    // does not run before the checks, so update itself has to show the cached answer.
    suggester->update("  RUST ", false);
    EXPECT_EQ(suggester->predictions(), (List{"rust lang"}));
    EXPECT_EQ(suggester->forQuery(), "RUST");
    EXPECT_FALSE(suggester->isPending());
    // The answer also serves the same text under another engine.
    Defaults::standard().setString("searchEngine", "bing");
    suggester->update("Rust", false);
    EXPECT_EQ(suggester->predictions(), (List{"rust lang"}));
    anchor();
    EXPECT_EQ(asked.size(), 2u);
}

// The answers table is case-sensitive, so the last list appears only if the text is sent with its
// capital S. The bang overrides the chosen engine, works in capitals too, and is removed with the
// spaces around it.
TEST_F(SuggesterTest, AsksTheChosenEngineAndGoogleForABang) {
    Defaults::standard().setString("searchEngine", "ecosia");
    answers["solar"] = R"(["solar",["solar panels"]])";
    answers["Solar eclipse"] = R"(["Solar eclipse",["solar eclipse 2026"]])";
    suggester->update("solar", false);
    ASSERT_TRUE(settle());
    suggester->update("  !W   Solar eclipse ", false);
    ASSERT_TRUE(settle());
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].path, "/autocomplete");
    EXPECT_EQ(asked[1].path, "/complete/search");
    EXPECT_EQ(asked[1].text, "Solar eclipse");
    EXPECT_EQ(suggester->forQuery(), "Solar eclipse");
    EXPECT_EQ(suggester->predictions(), (List{"solar eclipse 2026"}));
}

TEST_F(SuggesterTest, SendsThePreferredLanguages) {
    const char* saved = g_getenv("LANGUAGE");
    // Copied because the pointer from g_getenv may no longer be valid once g_setenv changes the
    // variable.
    const std::string previous = saved ? saved : "";
    g_setenv("LANGUAGE", "de_AT:de:en_GB:fr", TRUE);
    suggester->update("kaffee", false);
    ASSERT_TRUE(settle());
    if (saved)
        g_setenv("LANGUAGE", previous.c_str(), TRUE);
    else
        g_unsetenv("LANGUAGE");
    ASSERT_EQ(asked.size(), 1u);
    // Of the four languages set, the first three are sent in order, with the underscore turned
    // into a hyphen.
    EXPECT_EQ(asked[0].acceptLanguage, "de-AT,de,en-GB");
}

// The engine sends six, and "RUST" is dropped because the comparison with the typed text ignores
// case, which leaves five.
TEST_F(SuggesterTest, TheTextItselfIsNotSuggestedBack) {
    answers["Rust"] = R"(["Rust",["rust lang","RUST","rust game","rustlings","rust book","rust belt"]])";
    suggester->update("Rust", false);
    ASSERT_TRUE(settle());
    EXPECT_EQ(suggester->predictions(),
              (List{"rust lang", "rust game", "rustlings", "rust book", "rust belt"}));
}

TEST_F(SuggesterTest, AStaleAnswerNeverShowsForNewerText) {
    answers["ab"] = R"(["ab",["abba","abbey road"]])";
    answers["abc"] = R"(["abc",["abc news"]])";
    delays["ab"] = 400ms;
    suggester->update("ab", false);
    // The request must reach the server before the text changes. Otherwise "abc" would replace
    // "ab" during the pause and there would be no stale answer to test.
    ASSERT_TRUE(runMainLoopUntil([this] { return !asked.empty(); }, test::patience));
    // The answer for "ab" is on its way when the text changes.
    suggester->update("abc", false);
    ASSERT_TRUE(settle());
    // The late answer for "ab" has been written, and read if it was to be.
    ASSERT_TRUE(runMainLoopUntil([this] { return lateAnswers == 1; }, test::patience)) << "the late answer never went out";
    anchor();
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0].first, "abc");
    EXPECT_EQ(published[0].second, (List{"abc news"}));
    EXPECT_EQ(suggester->predictions(), (List{"abc news"}));

    // Nor was it remembered: asking for "ab" again goes to the engine.
    delays.clear();
    suggester->update("ab", false);
    ASSERT_TRUE(settle());
    EXPECT_EQ(suggester->predictions(), (List{"abba", "abbey road"}));
    EXPECT_EQ(asked.size(), 3u);
}

TEST_F(SuggesterTest, ARefusedRequestIsNotRemembered) {
    answers["ru"] = R"(["ru",["ruby"]])";
    answers["rust"] = R"(["rust",["rust lang"]])";
    suggester->update("ru", false);
    ASSERT_TRUE(settle());

    refuseNext = 1;
    suggester->update("rust", false);
    ASSERT_TRUE(settle());
    ASSERT_EQ(asked.size(), 2u);
    // The suggestions on show stay with the text they belong to.
    EXPECT_EQ(suggester->predictions(), (List{"ruby"}));
    EXPECT_EQ(suggester->forQuery(), "ru");

    suggester->update("rust", false);
    // A cached text is served inside update and is not pending, so pending here means that a new
    // request is coming.
    EXPECT_TRUE(suggester->isPending()) << "the refused text was cached";
    ASSERT_TRUE(settle());
    EXPECT_EQ(asked.size(), 3u);
    EXPECT_EQ(suggester->predictions(), (List{"rust lang"}));
}

TEST_F(SuggesterTest, AFailedRequestIsNotRemembered) {
    auto unreachable = SearchSuggester::withOriginForTesting("http://127.0.0.1:1");
    int changes = 0;
    unreachable->signalChanged().connect([&] { ++changes; });
    unreachable->update("rust", false);
    // settle watches the fixture's own suggester, so this one needs its own wait.
    ASSERT_TRUE(runMainLoopUntil([&] { return !unreachable->isPending(); }, test::patience));
    EXPECT_EQ(changes, 0);
    unreachable->update("rust", false);
    EXPECT_TRUE(unreachable->isPending());
}

// The status is 200, so this counts as an answer although nothing can be read from it: the list is
// emptied and forQuery moves on. After a refusal both stay as they were.
TEST_F(SuggesterTest, AnUnreadableAnswerShowsNothing) {
    answers["ru"] = R"(["ru",["ruby"]])";
    answers["rust"] = "<html>captive portal</html>";
    suggester->update("ru", false);
    ASSERT_TRUE(settle());
    suggester->update("rust", false);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(suggester->predictions().empty());
    EXPECT_EQ(suggester->forQuery(), "rust");
}

TEST_F(SuggesterTest, NoCallbackAfterTheSuggesterIsGone) {
    delays["rust"] = 200ms;
    suggester->update("rust", false);
    ASSERT_TRUE(runMainLoopUntil([this] { return !asked.empty(); }, test::patience));
    // Destroyed while the server still holds the answer. The handler from SetUp reads through this
    // pointer, which is null from here on, so a late signal would dereference null.
    suggester.reset();
    ASSERT_TRUE(runMainLoopUntil([this] { return lateAnswers == 1; }, test::patience)) << "the late answer never went out";
    anchor();
    EXPECT_TRUE(published.empty());
}

// A suggestion is cut to the number of words typed before it is compared: "hello world tour"
// becomes "hello world", two insertions away from "helo wrld", and two are allowed because that
// text has nine characters. "recive" may differ by one and gets "receive", in lower case whatever
// the engine sent. "hell" gets nothing although "bell" is one letter away, because "hello" begins
// with it.
TEST_F(SuggesterTest, Correction) {
    struct Case {
        const char* text;
        const char* answer;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"helo", R"(["helo",["hello","hello kitty"]])", "hello"},
        {"hlo", R"(["hlo",["hello"]])", std::nullopt},      // fewer than 4 characters
        {"hexxo", R"(["hexxo",["hello"]])", std::nullopt},  // two wrong in 4 to 7
        {"recive", R"(["recive",["Receive","receiver"]])", "receive"},
        {"hell", R"(["hell",["bell","hello"]])", std::nullopt},  // the start of a suggestion
        {"helo wrld", R"(["helo wrld",["hello world tour","helo"]])", "hello world"},
        {"machne lerning", R"(["machne lerning",["machine learning python"]])", "machine learning"},
        {"hello", R"(["hello",["hello"]])", std::nullopt},         // nothing left to compare
        {"abcdefgh", R"(["abcdefgh",["abxdefxh"]])", "abxdefxh"},  // two allowed from 8
    };
    for (const auto& c : cases) {
        answers[c.text] = c.answer;
        suggester->update(c.text, false);
        ASSERT_TRUE(settle()) << c.text;
        EXPECT_EQ(suggester->correction(c.text), c.expected) << c.text;
    }
    // Only for the text the suggestions belong to.
    suggester->update("helo", false);
    // "helo" was answered in the loop's first round, so update serves it from the cache and no
    // settle is needed.
    EXPECT_EQ(suggester->correction("helo"), "hello");
    EXPECT_EQ(suggester->correction(" HELO "), "hello");
    EXPECT_EQ(suggester->correction("hela"), std::nullopt);
}

// Insertions, deletions and replacements cost one each: "kitten" to "sitting" takes two
// replacements and an added g, so 3. The unit is the visible character, so the family emoji, five
// code points joined together, is replaced by y in one step.
TEST(SearchSuggesterDistance, CountsUserPerceivedCharacters) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    const Case cases[] = {
        {"", "", 0},
        {"", "abc", 3},
        {"abc", "", 3},
        {"kitten", "sitting", 3},
        {"flaw", "lawn", 2},
        {"caf\u00E9", "cafe\u0301", 0},  // the same letter, composed or not
        {"na\u00EFve", "naive", 1},
        {"\U0001F469\u200D\U0001F469\u200D\U0001F467 x", "y x", 1},  // one family emoji
        {"same", "same", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SearchSuggester::distance(c.a, c.b), c.expected) << c.a << " / " << c.b;
        EXPECT_EQ(SearchSuggester::distance(c.b, c.a), c.expected) << c.b << " / " << c.a;
    }
}
