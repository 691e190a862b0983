/*
 * Runs Tavvi on a LocalModel client against a scripted model server and checks what it publishes
 * and what it sends. A test scripts the chat route, calls ask() and runs the main loop until the
 * phase leaves thinking; then it compares the published fields and the requests the server took.
 * The script has to be in place before ask(), and a changed configuration needs start() again,
 * because client and engine are built from it. The fixture also records answers and phases in
 * order, which shows partial or late results that the final values would hide.
 */
#include <gtest/gtest.h>

#include "assistant/Tavvi.h"
#include "platform/Unicode.h"
#include "support/Frames.h"
#include "support/Limits.h"
#include "support/ModelServer.h"

using namespace orvo;
using namespace std::chrono_literals;

namespace {

// Starts the message of a question that was sent and failed; the message for an unavailable model
// goes without it.
const std::string failure = "Tavvi couldn't answer that. ";

// An engine on its own client of a scripted model server, with every value
// its published fields took recorded.
class TavviTest : public testing::Test {
  protected:
    void SetUp() override { start(model_.config()); }

    // Builds a fresh client and engine; a test calls it again after changing the configuration or
    // the models route. The engine goes first, since it was built on the client being replaced.
    // Values recorded from an earlier engine are not cleared.
    void start(LocalModel::Config config) {
        tavvi_.reset();
        client_ = std::make_unique<LocalModel>(std::move(config));
        tavvi_ = std::make_unique<Tavvi>(*client_);
        // The probe has to end first, so that ask() meets a settled state of the model. On a
        // timeout ASSERT leaves start() before the recorders below are connected.
        ASSERT_TRUE(runMainLoopUntil([&] { return !client_->isProbing(); }, test::patience));
        tavvi_->answer().signalChanged().connect([this] { answers_.push_back(tavvi_->answer().get()); });
        tavvi_->phase().signalChanged().connect([this] { phases_.push_back(tavvi_->phase().get()); });
    }

    // Idle counts as settled too, so call this after ask(), which sets thinking or an error before
    // it returns.
    bool settled(std::chrono::milliseconds limit = test::patience) {
        return runMainLoopUntil([&] { return tavvi_->phase().get() != Tavvi::Phase::thinking(); }, limit);
    }

    // Page 1 is filled with 'b', page 2 with 'c' and so on. Equal counts give equal pages, so a
    // test can rebuild the prompt it expects.
    static std::vector<Tavvi::Page> pages(int count) {
        std::vector<Tavvi::Page> list;
        for (int i = 1; i <= count; ++i)
            list.push_back({"Page " + std::to_string(i), "https://p" + std::to_string(i) + ".example/",
                            std::string(1000, static_cast<char>('a' + i))});
        return list;
    }

    // Members are destroyed from the last to the first: the engine before its client, and the
    // client before the server.
    test::ModelServer model_;
    std::unique_ptr<LocalModel> client_;
    std::unique_ptr<Tavvi> tavvi_;
    std::vector<std::string> answers_;
    std::vector<Tavvi::Phase> phases_;
};

TEST_F(TavviTest, StartsIdleWithNothing) {
    EXPECT_EQ(tavvi_->phase().get(), Tavvi::Phase::idle());
    EXPECT_EQ(tavvi_->answer().get(), "");
    EXPECT_TRUE(tavvi_->sources().get().empty());
    EXPECT_TRUE(model_.chats().empty());
}

TEST_F(TavviTest, StreamedReplyIsJoinedTrimmedAndPublished) {
    model_.server.serveStream(test::chatPath, test::reply({"\n\n  Sure", ", it is", " a cat. \n "}));
    tavvi_->ask("What is it?", pages(2));
    // Phase and sources are set within ask(), before the main loop has run.
    EXPECT_EQ(tavvi_->phase().get(), Tavvi::Phase::thinking());
    EXPECT_EQ(tavvi_->sources().get(), (std::vector<std::string>{"Page 1", "Page 2"}));
    ASSERT_TRUE(settled());
    EXPECT_EQ(tavvi_->phase().get(), Tavvi::Phase::done());
    EXPECT_EQ(tavvi_->answer().get(), "Sure, it is a cat.");
    // The answer is set before the phase says done.
    EXPECT_EQ(phases_, (std::vector<Tavvi::Phase>{Tavvi::Phase::thinking(), Tavvi::Phase::done()}));
    // The empty string is published when the question is asked. The pieces are not published as
    // they arrive, and blanks are trimmed at the ends of the joined text, not between pieces.
    EXPECT_EQ(answers_, (std::vector<std::string>{"", "Sure, it is a cat."}));

    // One streamed call with the first model, the instructions and the prompt.
    const auto chats = model_.chats();
    ASSERT_EQ(chats.size(), 1u);
    EXPECT_EQ(model_.server.requests().back().method, "POST");
    EXPECT_EQ(chats[0]["model"], "tiny-model");
    EXPECT_EQ(chats[0]["stream"], true);
    ASSERT_EQ(chats[0]["messages"].size(), 2u);
    EXPECT_EQ(chats[0]["messages"][0]["role"], "system");
    EXPECT_EQ(chats[0]["messages"][0]["content"], std::string(Tavvi::assistantInstructions));
    EXPECT_EQ(chats[0]["messages"][1]["role"], "user");
    EXPECT_EQ(chats[0]["messages"][1]["content"], Tavvi::prompt("What is it?", pages(2)));
    EXPECT_FALSE(chats[0].contains("temperature"));
}

TEST_F(TavviTest, AQuestionWithoutPagesGoesAlone) {
    model_.server.serveStream(test::chatPath, test::reply({"Hello."}));
    tavvi_->ask("Hi there", {});
    ASSERT_TRUE(settled());
    EXPECT_TRUE(tavvi_->sources().get().empty());
    ASSERT_EQ(model_.chats().size(), 1u);
    EXPECT_EQ(model_.chats()[0]["messages"][1]["content"], "Hi there");
}

TEST_F(TavviTest, SixPagesAreAllSourcesButFourGoToTheModel) {
    model_.server.serveStream(test::chatPath, test::reply({"ok"}));
    tavvi_->ask("Compare", pages(6));
    EXPECT_EQ(tavvi_->sources().get().size(), 6u);
    EXPECT_EQ(tavvi_->sources().get().back(), "Page 6");
    ASSERT_TRUE(settled());
    // The model gets the first four pages, while sources above names the six that the user gave.
    const std::string sent = model_.chats().at(0)["messages"][1]["content"];
    EXPECT_NE(sent.find("Page 4"), std::string::npos);
    EXPECT_EQ(sent.find("Page 5"), std::string::npos);
}

TEST_F(TavviTest, ALongQuestionReachesTheModelCutToItsFirst1800Characters) {
    model_.server.serveStream(test::chatPath, test::reply({"ok"}));
    // Characters of two code points each: the cut counts what the user sees.
    std::string question;
    // 2000 characters, 200 over the cut. A cut at 1800 code points would end after 900 accented
    // letters, and one at 1800 bytes after 600; the right one keeps 1800 * 3 = 5400 bytes.
    for (int i = 0; i < 2000; ++i)
        question += i < 1800 ? "e\xCC\x81" : "x";
    tavvi_->ask(question, {});
    ASSERT_TRUE(settled());
    const std::string sent = model_.chats().at(0)["messages"][1]["content"];
    EXPECT_EQ(Unicode::characterCount(sent), 1800u);
    EXPECT_EQ(sent, question.substr(0, 1800 * 3));
}

TEST_F(TavviTest, AskingWhileUnavailableSendsNothing) {
    // The client made in SetUp has already probed, so the route is changed first and start() then
    // makes a client whose probe meets the 503.
    model_.server.serve(test::modelsPath, 503, "application/json", "{}");
    model_.server.serveStream(test::chatPath, test::reply({"never"}));
    start(model_.config());
    tavvi_->ask("What?", pages(2));
    EXPECT_EQ(tavvi_->phase().get(),
              Tavvi::Phase::error("The model on this computer is still loading. Try again in a bit."));
    EXPECT_EQ(tavvi_->answer().get(), "");
    EXPECT_EQ(tavvi_->sources().get(), (std::vector<std::string>{"Page 1", "Page 2"}));
    EXPECT_FALSE(tavvi_->isWaiting());
    // An answered request of the test's own shows that the server is up, so zero hits mean that no
    // question was sent.
    ASSERT_TRUE(model_.server.roundTrip()) << "the model's server never answered a request of the test's own";
    EXPECT_EQ(model_.server.hits(test::chatPath), 0);
}

TEST_F(TavviTest, OnlyTheLatestQuestionPublishesAndTheFirstConnectionCloses) {
    int calls = 0;
    model_.server.route(test::chatPath, [&](SoupServerMessage* message) {
        // The first question's reply keeps coming; the second's is quick.
        model_.server.streamReply(
            message, ++calls == 1 ? test::endless({"First ", "answer"}) : test::reply({"Second answer"}));
    });
    tavvi_->ask("One?", {});
    ASSERT_TRUE(runMainLoopUntil([&] { return model_.server.hits(test::chatPath) == 1; }, test::patience));
    // The second question comes while the first's reply is streaming.
    ASSERT_TRUE(runMainLoopUntil([&] { return model_.server.piecesWritten(test::chatPath) >= 2; }, test::patience))
        << "the first reply never streamed";
    // The phase stays thinking across both questions, so settled() below waits for the second
    // answer.
    tavvi_->ask("Two?", {});
    ASSERT_TRUE(settled());
    EXPECT_EQ(tavvi_->answer().get(), "Second answer");
    EXPECT_EQ(tavvi_->phase().get(), Tavvi::Phase::done());
    ASSERT_TRUE(
        runMainLoopUntil([&] { return model_.server.disconnects(test::chatPath) == 1; }, test::patience));
    // Lets work still queued from the first call run, so that a late publication would be recorded
    // before the checks.
    ASSERT_TRUE(test::runPendingWork());
    for (const auto& answer : answers_)
        EXPECT_EQ(answer.find("First"), std::string::npos) << answer;
    EXPECT_EQ(phases_.back(), Tavvi::Phase::done());
    EXPECT_EQ(model_.server.disconnects(test::chatPath), 1);
}

TEST_F(TavviTest, TheDeadlineEndsTheCallAndClosesItsConnection) {
    auto config = model_.config();
    // The reply has no end, so this limit is what ends the call. Text that has arrived by then is
    // not published.
    config.deadline = 400ms;
    start(config);
    model_.server.serveStream(test::chatPath, test::endless({"Still", " thinking"}));
    tavvi_->ask("Slow?", {});
    ASSERT_TRUE(settled());
    EXPECT_EQ(tavvi_->phase().get(),
              Tavvi::Phase::error(failure + "The model on this computer took too long to answer."));
    EXPECT_EQ(tavvi_->answer().get(), "");
    EXPECT_TRUE(
        runMainLoopUntil([&] { return model_.server.disconnects(test::chatPath) == 1; }, test::patience));
}

TEST_F(TavviTest, AReplyOverTheCapFails) {
    auto config = model_.config();
    // With pieces of 1000 characters the cap is passed at the fifth at the latest: 5 * 1000 >
    // 4096.
    config.maxReplyBytes = 4096;
    start(config);
    model_.server.serveStream(test::chatPath,
                              test::endless(std::vector<std::string>(10, std::string(1000, 'x')), 5ms));
    tavvi_->ask("Long?", {});
    ASSERT_TRUE(settled());
    EXPECT_EQ(tavvi_->phase().get(), Tavvi::Phase::error(failure + "The model's reply was too long."));
}

// One way a call can fail. The name ends the test's name, so it must be unique and fit an
// identifier. The script sets the chat route, and the description is what follows the common start
// of the message.
struct FailureCase {
    const char* name;
    std::function<void(test::TestServer&)> script;
    std::string description;
};

class TavviFailure : public TavviTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(TavviFailure, AFailureAfterASuccessClearsTheAnswerAndCarriesTheMessage) {
    // The first question succeeds so that there is an answer to clear; otherwise the check for an
    // empty one would pass on the initial value.
    model_.server.serveStream(test::chatPath, test::reply({"Fine."}));
    tavvi_->ask("First?", {});
    ASSERT_TRUE(settled());
    ASSERT_EQ(tavvi_->answer().get(), "Fine.");

    GetParam().script(model_.server);
    tavvi_->ask("Second?", pages(1));
    ASSERT_TRUE(settled());
    EXPECT_EQ(tavvi_->phase().get(), Tavvi::Phase::error(failure + GetParam().description));
    EXPECT_EQ(tavvi_->answer().get(), "");
    EXPECT_EQ(tavvi_->sources().get(), std::vector<std::string>{"Page 1"});
}

// Holds just the given pieces and adds nothing to mark the end, so a test can build broken or
// unusual streams.
test::TestServer::Stream streamOf(std::vector<std::string> pieces) {
    test::TestServer::Stream stream;
    stream.pieces = std::move(pieces);
    return stream;
}

// The server's own message is used where the reply has one, in an error body or inside the stream;
// otherwise the status or a fixed sentence is told. CutShort delivers a good piece and then ends
// without a sign that the reply is complete, so it counts as a lost connection.
INSTANTIATE_TEST_SUITE_P(
    Table,
    TavviFailure,
    testing::Values(
        FailureCase{"ErrorStatus",
                    [](test::TestServer& s) {
                        s.serve(test::chatPath, 500, "application/json",
                                R"({"error":{"message":"model crashed"}})");
                    },
                    "model crashed"},
        FailureCase{"BareStatus",
                    [](test::TestServer& s) { s.serve(test::chatPath, 404, "text/plain", "no"); },
                    "The model server answered with status 404."},
        FailureCase{"Redirect",
                    [](test::TestServer& s) {
                        // A redirect is not followed: its status is reported like that of another
                        // failure.
                        s.serve(test::chatPath, 307, "text/plain", "", {{"Location", "/v1/other"}});
                    },
                    "The model server answered with status 307."},
        FailureCase{"ErrorInStream",
                    [](test::TestServer& s) {
                        // The error comes after a piece of text, and the answer must still end up
                        // empty.
                        s.serveStream(test::chatPath,
                                      streamOf({test::piece("Par"),
                                                "data: {\"error\":{\"message\":\"out of memory\"}}\n\n"}));
                    },
                    "out of memory"},
        FailureCase{
            "NotAStream",
            [](test::TestServer& s) { s.serveStream(test::chatPath, streamOf({"data: <html>\n\n"})); },
            "The model server sent a reply Tavvi can't read."},
        FailureCase{
            "CutShort",
            [](test::TestServer& s) { s.serveStream(test::chatPath, streamOf({test::piece("Half")})); },
            "The connection to the model server on this computer was lost."}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(TavviTest, AServerThatDoesNotStreamIsReadWhole) {
    // The text is under message instead of delta, as in a reply that is not streamed, and it is
    // trimmed in the same way.
    model_.server.serve(test::chatPath, 200, "application/json",
                        R"({"choices":[{"index":0,"message":{"role":"assistant","content":" Whole. "}}]})");
    tavvi_->ask("Whole?", {});
    ASSERT_TRUE(settled());
    EXPECT_EQ(tavvi_->phase().get(), Tavvi::Phase::done());
    EXPECT_EQ(tavvi_->answer().get(), "Whole.");
}

TEST_F(TavviTest, AStreamEndingWithAFinishReasonIsWhole) {
    // The extra braces around the choice make an array of one object. The finish reason marks the
    // reply as complete, which CutShort lacks, and the text in the same piece still counts.
    nlohmann::json last = {
        {"choices", {{{"index", 0}, {"delta", {{"content", "end"}}}, {"finish_reason", "stop"}}}}};
    model_.server.serveStream(test::chatPath,
                              streamOf({test::piece("The "), "data: " + last.dump() + "\n\n"}));
    tavvi_->ask("Finish?", {});
    ASSERT_TRUE(settled());
    EXPECT_EQ(tavvi_->answer().get(), "The end");
}

TEST(TavviPhase, EqualityComparesErrorMessagesOnly) {
    EXPECT_EQ(Tavvi::Phase::idle(), Tavvi::Phase::idle());
    EXPECT_NE(Tavvi::Phase::idle(), Tavvi::Phase::thinking());
    EXPECT_EQ(Tavvi::Phase::error("a"), Tavvi::Phase::error("a"));
    EXPECT_NE(Tavvi::Phase::error("a"), Tavvi::Phase::error("b"));
    // The kind is compared too: an error with an empty message is still an error.
    EXPECT_NE(Tavvi::Phase::error(""), Tavvi::Phase::done());
}

}  // namespace
