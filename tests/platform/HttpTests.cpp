/*
 * Runs the HTTP client against an in-process libsoup server that shares the main loop with the
 * tests. A test registers its routes, starts a fetch and then pumps the loop, because neither the
 * server nor the completion callback can run while the test body holds the thread. Outcomes are
 * read on two sides: from the response handed to the callback, and from what the server counted
 * (requests, pieces written, disconnects). The second side is needed where a request is ended
 * early and no response is expected.
 */
#include <gtest/gtest.h>

#include "platform/Http.h"
#include "platform/MainLoop.h"
#include "support/Frames.h"
#include "support/Limits.h"
#include "support/TestServer.h"

using namespace orvo;
using namespace std::chrono_literals;

namespace {

// One request and its answer. The callback captures this, so a Fetch must stay at the address
// where it was built. handle is declared after response and is therefore destroyed first, which
// ends a pending request before the field its callback writes to is gone.
struct Fetch {
    std::optional<Http::Response> response;
    Http::Handle handle;

    Fetch(const std::string& url, std::chrono::milliseconds timeout, std::size_t cap) {
        // The URL must be one that parses, since the result is dereferenced without a check.
        handle = Http::fetch({*Url::parse(url), timeout, cap, {}},
                             [this](Http::Response r) { response = std::move(r); });
    }
    bool wait(std::chrono::milliseconds limit = test::patience) {
        // response doubles as the done flag. Callers assert on the result before they read
        // response, which is still empty if the limit ran out.
        return runMainLoopUntil([this] { return response.has_value(); }, limit);
    }
};

// Streams `chunks` chunks of 64 KiB without a declared length, one every 5 ms.
void streamChunks(SoupServerMessage* message, int chunks) {
    soup_server_message_set_status(message, 200, nullptr);
    auto* headers = soup_server_message_get_response_headers(message);
    // With chunked encoding no length is announced, so a client can find the body too large only
    // by counting what arrives.
    soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
    soup_message_headers_set_content_type(headers, "application/octet-stream", nullptr);
    auto* body = soup_server_message_get_response_body(message);
    // Static because SOUP_MEMORY_STATIC makes libsoup keep the pointer without copying, and the
    // body is written out after this function has returned.
    static const std::string chunk(64 * 1024, 'z');
    for (int i = 0; i < chunks; ++i)
        soup_message_body_append(body, SOUP_MEMORY_STATIC, chunk.data(), chunk.size());
    // Marks the end of the body; without it libsoup would expect further chunks.
    soup_message_body_complete(body);
}

}  // namespace

TEST(Http, FetchesBodyStatusAndTypeWithoutCookies) {
    test::TestServer server;
    server.serve("/ok", 200, "text/html; charset=utf-8", "<p>hi</p>", {{"Set-Cookie", "id=1"}});
    server.serve("/missing", 404, "text/plain", "gone");
    Fetch first(server.url("/ok"), test::patience, 1000);
    ASSERT_TRUE(first.wait());
    EXPECT_TRUE(first.response->ok());
    EXPECT_EQ(first.response->status, 200);
    // The charset parameter of the header is dropped from contentType.
    EXPECT_EQ(first.response->contentType, "text/html");
    EXPECT_EQ(std::string(first.response->body.begin(), first.response->body.end()), "<p>hi</p>");

    // The server set a cookie on the first answer; the second request must not send it back.
    Fetch second(server.url("/missing"), test::patience, 1000);
    ASSERT_TRUE(second.wait());
    EXPECT_EQ(second.response->status, 404);
    ASSERT_EQ(server.requests().size(), 2u);
    // Index 1 is the second request; the size assertion above guards the access. The header is
    // looked up by its lower-case name.
    EXPECT_EQ(server.requests()[1].headers.count("cookie"), 0u);
}

TEST(Http, StopsAtTheByteCapWhileStreaming) {
    test::TestServer server;
    server.route("/big", [](SoupServerMessage* m) { streamChunks(m, 40); });
    server.serve("/declared", 200, "application/octet-stream", std::string(5000, 'a'));
    // The server offers 40 * 65536 = 2621440 bytes against a cap of 102400, so the limit is passed
    // inside the second chunk. What had arrived by then is not handed out.
    Fetch big(server.url("/big"), test::patience, 100 * 1024);
    ASSERT_TRUE(big.wait());
    EXPECT_EQ(big.response->failure, Http::Failure::tooLarge);
    EXPECT_TRUE(big.response->body.empty());

    // The cap is inclusive: a body of 5000 bytes fails at 4999 and passes at 5000.
    Fetch declared(server.url("/declared"), test::patience, 4999);
    ASSERT_TRUE(declared.wait());
    EXPECT_EQ(declared.response->failure, Http::Failure::tooLarge);

    Fetch exact(server.url("/declared"), test::patience, 5000);
    ASSERT_TRUE(exact.wait());
    EXPECT_TRUE(exact.response->ok());
    EXPECT_EQ(exact.response->body.size(), 5000u);
}

TEST(Http, DeadlineCoversTheWholeRequest) {
    test::TestServer server;
    // Answers the headers at once, then trickles the body forever.
    std::vector<Timer> trickles;
    server.route("/slow", [&](SoupServerMessage* m) {
        soup_server_message_set_status(m, 200, nullptr);
        soup_message_headers_set_encoding(soup_server_message_get_response_headers(m), SOUP_ENCODING_CHUNKED);
        // The timer callback uses the message after this handler has returned, so it needs a
        // reference of its own.
        g_object_ref(m);
        trickles.push_back(Timer::every(50ms, [m] {
            soup_message_body_append(soup_server_message_get_response_body(m), SOUP_MEMORY_STATIC, "x", 1);
            // libsoup pauses a chunked message that has run out of data; each appended byte needs
            // this call to be sent.
            soup_server_message_unpause(m);
        }));
    });
    const auto start = std::chrono::steady_clock::now();
    // A byte arrives every 50 ms, so a timeout that restarted with each read would not expire.
    // Only a limit on the whole request ends this one, after about eight bytes.
    Fetch slow(server.url("/slow"), 400ms, 1'000'000);
    ASSERT_TRUE(slow.wait(test::patience));
    EXPECT_EQ(slow.response->failure, Http::Failure::timedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

TEST(Http, CancelledRequestNeverCompletes) {
    test::TestServer server;
    server.serve("/ok", 200, "text/plain", "x");
    bool called = false;
    {
        auto handle = Http::fetch({*Url::parse(server.url("/ok")), test::patience, 100, {}},
                                  [&](Http::Response) { called = true; });
        handle.cancel();
    }
    {
        // No cancel here: leaving the scope destroys the handle, and that alone must silence the
        // callback.
        auto dropped = Http::fetch({*Url::parse(server.url("/ok")), test::patience, 100, {}},
                                   [&](Http::Response) { called = true; });
    }
    // Client and server share this loop: once the server has answered a
    // request of the test's own and the loop's ready work has run, an answer
    // to the requests above would have been handed on.
    ASSERT_TRUE(server.roundTrip()) << "the server never answered a request of the test's own";
    ASSERT_TRUE(test::runPendingWork());
    EXPECT_FALSE(called);
}

TEST(Http, UnreachableServerFails) {
    // Nothing is expected to listen on port 1 of the loopback address, so the connection is
    // refused long before the deadline and the failure is network, not timedOut.
    Fetch refused("http://127.0.0.1:1/", test::patience, 100);
    ASSERT_TRUE(refused.wait());
    EXPECT_EQ(refused.response->failure, Http::Failure::network);
}

TEST(Http, EndingARequestWhileItsBodyStreamsClosesTheConnection) {
    // The server keeps writing until its client goes away; a request that
    // was ended must not keep the connection, reading on in the pool.
    test::TestServer server;
    test::TestServer::Stream endless;
    endless.contentType = "application/octet-stream";
    endless.pieces = {"first piece\n"};
    endless.interval = 20ms;
    endless.hold = true;
    server.serveStream("/cancelled", endless);
    server.serveStream("/dropped", endless);
    server.serveStream("/timed-out", endless);

    // The handle has to be kept in a variable, as dropping it would end the request. The callback
    // is empty because the outcome is read from the server's counters.
    auto cancelled = Http::fetch({*Url::parse(server.url("/cancelled")), test::patience, 1'000'000, {}}, {});
    ASSERT_TRUE(runMainLoopUntil([&] { return server.hits("/cancelled") == 1; }, test::patience));
    // Ended while the body streams.
    ASSERT_TRUE(runMainLoopUntil([&] { return server.piecesWritten("/cancelled") >= 1; }, test::patience))
        << "the body never streamed";
    cancelled.cancel();
    EXPECT_TRUE(runMainLoopUntil([&] { return server.disconnects("/cancelled") == 1; }, test::patience))
        << "a cancelled request keeps its connection";

    {
        auto dropped = Http::fetch({*Url::parse(server.url("/dropped")), test::patience, 1'000'000, {}}, {});
        ASSERT_TRUE(runMainLoopUntil([&] { return server.hits("/dropped") == 1; }, test::patience));
        ASSERT_TRUE(runMainLoopUntil([&] { return server.piecesWritten("/dropped") >= 1; }, test::patience))
            << "the body never streamed";
    }
    EXPECT_TRUE(runMainLoopUntil([&] { return server.disconnects("/dropped") == 1; }, test::patience))
        << "a dropped request keeps its connection";

    // timedOut is still in scope when the disconnect is awaited, so the deadline itself must close
    // the connection, not the destruction of the handle.
    Fetch timedOut(server.url("/timed-out"), 300ms, 1'000'000);
    ASSERT_TRUE(timedOut.wait(test::patience));
    EXPECT_EQ(timedOut.response->failure, Http::Failure::timedOut);
    EXPECT_TRUE(runMainLoopUntil([&] { return server.disconnects("/timed-out") == 1; }, test::patience))
        << "a request past its deadline keeps its connection";
}
