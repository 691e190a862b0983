/*
 * Runs a whole search answer end to end: a tab loads a results page, the answer reads its rows,
 * fetches some of the linked pages and streams a reply from a scripted model server. Two servers
 * are involved, the fixture's one for web pages and the one in model_ for chats, and the tests
 * count requests on both to prove what was or was not sent. Every value the answer publishes is
 * recorded through signals, so a state that is soon overwritten still leaves a trace. Tests start
 * a run, wait for it to settle and then compare phase, sources, answer and follow-ups.
 */
#include <gtest/gtest.h>

#include "assistant/SearchAnswer.h"
#include "assistant/SearchFixtures.h"
#include "core/OrvoWebView.h"
#include "core/TabFixture.h"
#include "support/Limits.h"
#include "support/ModelServer.h"

using namespace orvo;
using namespace std::chrono_literals;

namespace {

const std::string googleResults = "http://www.google.com/search?q=cats";

// A search answer on a scripted model server, over results pages that reach
// the loopback server through the web view's proxy and result pages that
// the answer fetches from it directly (the one address its policy allows).
class SearchAnswerTest : public test::TabFixture {
  protected:
    SearchAnswerTest() {
        client_ = std::make_unique<LocalModel>(model_.config());
        // The model's availability is found out on the main loop, so the loop has to run here;
        // otherwise a test could start its run before the model counts as available.
        EXPECT_TRUE(runMainLoopUntil(
            [&] { return client_->availability() == LocalModel::Availability::available; }, test::patience));
        SearchAnswer::Config config;
        config.model = client_.get();
        config.policy = AddressPolicy::allowing({"127.0.0.1"});
        config.retry = 100ms;
        answer_ = std::make_unique<SearchAnswer>(config);
        // Each change is copied into a list, which lets a test look at every answer ever published
        // and not just the last.
        answer_->answer.signalChanged().connect([this] { answers_.push_back(answer_->answer.get()); });
        answer_->phase.signalChanged().connect([this] { phases_.push_back(answer_->phase.get()); });
        routeAllHostsToServer();
    }

    // Results 1..count linking to result pages /p1.. of the loopback server.
    void serveResults(int count) {
        // Numbers start at 1 to match the citation ids: result 1 links to /p1 and has "Snippet 1".
        // The nav block and the &amp; in each page let a test see that the text was cleaned.
        std::vector<test::FixtureResult> results;
        for (int i = 1; i <= count; ++i) {
            const std::string n = std::to_string(i);
            results.push_back({"Result " + n, server.url("/p" + n), "Snippet " + n, ""});
            server.serve("/p" + n, 200, "text/html; charset=utf-8",
                         "<html><body><nav>menu</nav><p>Page &amp; text " + n + "</p></body></html>");
        }
        server.serve("/search", 200, "text/html; charset=utf-8",
                     test::resultsPage(Prefs::Engine::google, results));
    }

    // Does not wait for the load to end, so run() is handed a tab that may still be loading its
    // results.
    BrowserTab& resultsTab() {
        auto& tab = makeTab();
        tab.load(*Url::parse(googleResults));
        return tab;
    }

    // True once the phase is neither reading nor thinking, whether the run succeeded or not, so
    // callers check the phase afterwards. It can be called straight after run() or ask(), because
    // both set their busy phase before they return.
    bool settled(std::chrono::milliseconds limit = test::patience) {
        return waitUntil(
            [&] {
                const auto kind = answer_->phase.get().kind;
                return kind != SearchAnswer::Phase::Kind::reading &&
                       kind != SearchAnswer::Phase::Kind::thinking;
            },
            limit);
    }

    // Members are destroyed in reverse order, so answer_ goes before the client it points to, and
    // the client before its server.
    test::ModelServer model_;
    std::unique_ptr<LocalModel> client_;
    std::unique_ptr<SearchAnswer> answer_;
    std::vector<std::string> answers_;
    std::vector<SearchAnswer::Phase> phases_;
};

}  // namespace

TEST_F(SearchAnswerTest, FiveResultsFetchThreePagesAndGiveFourToTheModel) {
    serveResults(5);
    // The reply's tag is dropped from the answer. Of the follow-ups, "- cat toys" loses its dash,
    // the blank entry is skipped and "cat trees" falls away as the fourth.
    model_.server.serveStream(test::chatPath, test::reply({"Cats <b>purr</b> [1] and sleep [2].",
                                                           "\nNext: cat food | - cat toys | "
                                                           "| cat beds | cat trees"}));
    auto& tab = resultsTab();
    answer_->run(tab, "cats");
    // Checked before the main loop runs again, so this proves that run() sets the phase and the
    // question itself.
    EXPECT_EQ(answer_->phase.get(), SearchAnswer::Phase::reading());
    EXPECT_EQ(answer_->question.get(), "cats");
    ASSERT_TRUE(settled());

    EXPECT_EQ(answer_->phase.get(), SearchAnswer::Phase::done());
    EXPECT_EQ(answer_->answer.get(), "Cats purr [1] and sleep [2].");
    EXPECT_EQ(answer_->followUps.get(), (std::vector<std::string>{"cat food", "cat toys", "cat beds"}));
    const auto& sources = answer_->sources.get();
    ASSERT_EQ(sources.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(sources[i].id, i + 1);
        EXPECT_EQ(sources[i].title, "Result " + std::to_string(i + 1));
        EXPECT_EQ(sources[i].url.absoluteString(), server.url("/p" + std::to_string(i + 1)));
    }
    // All five results become sources, but only the first three pages are fetched. The fourth
    // reaches the model with its snippet alone, which is why pages[3] ends right after the
    // newline.
    EXPECT_EQ(server.hits("/p1"), 1);
    EXPECT_EQ(server.hits("/p2"), 1);
    EXPECT_EQ(server.hits("/p3"), 1);
    EXPECT_EQ(server.hits("/p4"), 0);
    EXPECT_EQ(server.hits("/p5"), 0);

    const auto& pages = answer_->pages();
    ASSERT_EQ(pages.size(), 4u);
    EXPECT_EQ(pages[0].title, "[1] Result 1");
    EXPECT_EQ(pages[0].url, server.url("/p1"));
    // The snippet, a newline, then the cleaned page: the nav block and the tags turn into blanks,
    // and each run of blanks shrinks to one.
    EXPECT_EQ(pages[0].text, "Snippet 1\n Page & text 1 ");
    EXPECT_EQ(pages[3].text, "Snippet 4\n");

    // The fetches went out with the web view's user agent and no cookies.
    for (const auto& request : server.requests()) {
        if (request.path != "/p1")
            continue;
        EXPECT_EQ(request.headers.at("user-agent"), tab.webView().userAgent());
        EXPECT_EQ(request.headers.count("cookie"), 0u);
    }
    const auto chats = model_.chats();
    ASSERT_EQ(chats.size(), 1u);
    const std::string prompt = chats[0]["messages"].dump();
    // dump() escapes quotes and line breaks, so this search works as long as the first 40 bytes of
    // the instructions hold neither.
    EXPECT_NE(prompt.find(std::string(SearchAnswer::instructions.substr(0, 40))), std::string::npos);
    EXPECT_NE(prompt.find("[4] Result 4"), std::string::npos);
    EXPECT_EQ(prompt.find("Result 5"), std::string::npos);
}

TEST_F(SearchAnswerTest, AFollowUpAnswersOverTheSamePages) {
    serveResults(2);
    int calls = 0;
    model_.server.route(test::chatPath, [&](SoupServerMessage* message) {
        // The first chat gets an answer with follow-ups and the second one without, so the list
        // must be empty at the end.
        model_.server.streamReply(message, ++calls == 1 ? test::reply({"First [1].\nNext: more | other"})
                                                        : test::reply({"Second [2]."}, 100ms));
    });
    auto& tab = resultsTab();
    answer_->run(tab, "cats");
    ASSERT_TRUE(settled());
    // Hit counts add up over the test; an unchanged sum later shows that the follow-up fetched
    // nothing again.
    const int fetches = server.hits("/p1") + server.hits("/p2");

    answer_->ask("more");
    EXPECT_EQ(answer_->question.get(), "more");
    EXPECT_EQ(answer_->phase.get(), SearchAnswer::Phase::thinking());
    // ask() clears the old answer at once but leaves the old follow-ups in place until the new
    // reply has been read.
    EXPECT_EQ(answer_->answer.get(), "");
    EXPECT_EQ(answer_->followUps.get(), (std::vector<std::string>{"more", "other"}));
    ASSERT_TRUE(settled());
    EXPECT_EQ(answer_->answer.get(), "Second [2].");
    EXPECT_TRUE(answer_->followUps.get().empty());
    EXPECT_EQ(server.hits("/p1") + server.hits("/p2"), fetches);
    EXPECT_EQ(answer_->sources.get().size(), 2u);
    const auto chats = model_.chats();
    ASSERT_EQ(chats.size(), 2u);
    EXPECT_NE(chats[1]["messages"].dump().find("[2] Result 2"), std::string::npos);
}

TEST_F(SearchAnswerTest, ASupersededRunPublishesNothing) {
    serveResults(2);
    int calls = 0;
    model_.server.route(test::chatPath, [&](SoupServerMessage* message) {
        // The old reply comes in two pieces with a pause, which leaves time to start the second
        // run between them.
        model_.server.streamReply(message, ++calls == 1 ? test::reply({"Old ", "answer [1]."}, 400ms)
                                                        : test::reply({"New answer [2]."}));
    });
    auto& tab = resultsTab();
    answer_->run(tab, "cats");
    // The old reply is on its way when the new search starts.
    ASSERT_TRUE(waitUntil([&] { return calls == 1 && model_.server.piecesWritten(test::chatPath) >= 1; }, test::patience))
        << "the old reply never began";
    answer_->run(tab, "dogs");
    ASSERT_TRUE(settled());
    EXPECT_EQ(answer_->question.get(), "dogs");
    EXPECT_EQ(answer_->answer.get(), "New answer [2].");
    // The old reply has ended: written whole (its two pieces and the new
    // reply's one) or dropped by its client.
    ASSERT_TRUE(waitUntil(
        [&] {
            return model_.server.piecesWritten(test::chatPath) >= 3 || model_.server.disconnects(test::chatPath) >= 1;
        },
        test::patience))
        << "the old reply never ended";
    // A round trip and then the pending work give a late piece of the old reply the chance to
    // arrive before the answer is checked again.
    ASSERT_TRUE(model_.server.roundTrip()) << "the model's server never answered a request of the test's own";
    ASSERT_TRUE(test::runPendingWork());
    EXPECT_EQ(answer_->answer.get(), "New answer [2].");
    // The final value alone would not show an old piece that was published and then replaced, so
    // the whole record is searched.
    for (const auto& published : answers_)
        EXPECT_EQ(published.find("Old"), std::string::npos) << published;

    // A run superseded while its pages are still being fetched never
    // reaches the model either.
    std::vector<Timer> held;
    int lateServed = 0;
    server.route("/p1", [&](SoupServerMessage* m) {
        // Pausing keeps the response open after the handler returns. The extra reference keeps the
        // message alive until the timer has answered it.
        soup_server_message_pause(m);
        g_object_ref(m);
        held.push_back(Timer::after(800ms, [m, &lateServed] {
            soup_server_message_set_response(m, "text/html", SOUP_MEMORY_STATIC, "late", 4);
            soup_server_message_set_status(m, 200, nullptr);
            soup_server_message_unpause(m);
            g_object_unref(m);
            ++lateServed;
        }));
    });
    const auto chatsBefore = model_.chats().size();
    // The runs before fetched the page too.
    const int fetchedBefore = server.hits("/p1");
    answer_->run(tab, "birds");
    ASSERT_TRUE(waitUntil([&] { return server.hits("/p1") > fetchedBefore; }, test::patience)) << "the page was never fetched";
    // This run is ended by destroying its owner while the page is still held back.
    answer_.reset();
    // Every page held back has been answered, and anything sent on to the
    // model since has reached it.
    ASSERT_TRUE(waitUntil([&] { return lateServed == server.hits("/p1") - fetchedBefore; }, test::patience))
        << "the held pages never went out";
    ASSERT_TRUE(test::runPendingWork());
    ASSERT_TRUE(model_.server.roundTrip()) << "the model's server never answered a request of the test's own";
    ASSERT_TRUE(test::runPendingWork());
    EXPECT_EQ(model_.chats().size(), chatsBefore);
}

TEST_F(SearchAnswerTest, APageWithoutResultsFailsWithoutFetching) {
    server.serve("/search", 200, "text/html", "<html><body><p>Nothing here</p></body></html>");
    auto& tab = resultsTab();
    answer_->run(tab, "nothing");
    ASSERT_TRUE(settled());
    // The results page loads well but yields no rows, so the run fails with its own message and
    // the model is not asked.
    EXPECT_EQ(answer_->phase.get(), SearchAnswer::Phase::failed(std::string(SearchAnswer::noResults)));
    EXPECT_TRUE(answer_->sources.get().empty());
    EXPECT_TRUE(model_.chats().empty());
}

TEST_F(SearchAnswerTest, WithoutAModelTheSourcesStillShow) {
    serveResults(3);
    LocalModel::Config closed;
    // Nothing is expected to listen on port 1, so the probe ends in notRunning, which must be
    // known before the run starts.
    closed.candidates = {"http://127.0.0.1:1"};
    LocalModel absent(closed);
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return absent.availability() == LocalModel::Availability::notRunning; }, test::patience));
    SearchAnswer::Config config;
    config.model = &absent;
    config.policy = AddressPolicy::allowing({"127.0.0.1"});
    SearchAnswer answer(config);
    auto& tab = resultsTab();
    answer.run(tab, "cats");
    ASSERT_TRUE(
        waitUntil([&] { return answer.phase.get().kind == SearchAnswer::Phase::Kind::unavailable; }, test::patience));
    EXPECT_EQ(answer.phase.get().message, *Tavvi::unavailableReason(absent));
    EXPECT_EQ(answer.sources.get().size(), 3u);
    // The rows of the results page are enough for the sources; no linked page is fetched when
    // there is no model to read it.
    EXPECT_EQ(server.hits("/p1"), 0);
}

TEST_F(SearchAnswerTest, AModelFailureKeepsTheFollowUps) {
    serveResults(1);
    int calls = 0;
    model_.server.route(test::chatPath, [&](SoupServerMessage* message) {
        if (++calls == 1) {
            model_.server.streamReply(message, test::reply({"Yes [1].\nNext: again"}));
            return;
        }
        soup_server_message_set_status(message, 500, nullptr);
    });
    auto& tab = resultsTab();
    answer_->run(tab, "cats");
    ASSERT_TRUE(settled());
    answer_->ask("again");
    ASSERT_TRUE(settled());
    EXPECT_EQ(answer_->phase.get().kind, SearchAnswer::Phase::Kind::failed);
    // rfind with position 0 tests for a prefix: the message must begin with the failure prefix,
    // and what follows is left open.
    EXPECT_EQ(answer_->phase.get().message.rfind(std::string(Tavvi::failurePrefix), 0), 0u);
    EXPECT_EQ(answer_->followUps.get(), (std::vector<std::string>{"again"}));
}
