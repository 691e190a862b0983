#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <libsoup/soup.h>

#include "support/Limits.h"

namespace orvo::test {

// An HTTP server on 127.0.0.1 with a free port, run by the main loop of the
// test that owns it. Paths are routed to handlers; an unknown path is a 404.
class TestServer {
  public:
    struct Request {
        std::string path;
        std::map<std::string, std::string> headers;
        std::string method;
        std::string body;
    };
    // A reply written in pieces with chunked encoding, one piece every
    // `interval`; with `hold` the reply stays open after the last piece
    // (writing an event-stream comment every `interval`) until the client
    // goes away.
    struct Stream {
        int status = 200;
        std::string contentType = "text/event-stream";
        std::vector<std::string> pieces;
        std::chrono::milliseconds interval{0};
        bool hold = false;
    };
    using Handler = std::function<void(SoupServerMessage*)>;

    TestServer();
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    void route(const std::string& path, Handler handler);
    // Serves a fixed answer.
    void serve(const std::string& path,
               int status,
               const std::string& contentType,
               const std::string& body,
               const std::map<std::string, std::string>& headers = {});

    // The page named by one word: "/a" is titled "Page a" and reads "a".
    // Served from the first call on; gives its URL.
    std::string servePage(const std::string& name);

    // Serves a streamed answer.
    void serveStream(const std::string& path, Stream stream);
    // Answers one message with a stream, from a handler of route().
    void streamReply(SoupServerMessage* message, Stream stream);

    // "http://127.0.0.1:PORT" followed by the path.
    std::string url(const std::string& path) const;
    int port() const { return port_; }
    const std::vector<Request>& requests() const { return requests_; }
    int hits(const std::string& path) const;
    // Requests to the path whose client went away before the reply was
    // written whole.
    int disconnects(const std::string& path) const;
    // Pieces of streamed replies to the path handed to their connections.
    int piecesWritten(const std::string& path) const;

    // Sends a request of its own over a fresh connection and waits for the
    // reply, so whatever reached the server before it has been handled: the
    // anchor for checking that something did not ask. Not among requests().
    bool roundTrip(std::chrono::milliseconds limit = patience);

  private:
    static void onRequest(SoupServer*,
                          SoupServerMessage* message,
                          const char* path,
                          GHashTable*,
                          gpointer self);

    static constexpr const char* roundTripPath = "/.round-trip";

    SoupServer* server_ = nullptr;
    int port_ = 0;
    std::map<std::string, Handler> routes_;
    std::vector<Request> requests_;
    // Shared with the callbacks of replies still being written, which may
    // outlive the server.
    std::shared_ptr<std::vector<std::string>> dropped_ = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<std::vector<std::string>> pieces_ = std::make_shared<std::vector<std::string>>();
};

}  // namespace orvo::test
