#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <libsoup/soup.h>

namespace orvo::test {

// An HTTP server on 127.0.0.1 with a free port, run by the main loop of the
// test that owns it. Paths are routed to handlers; an unknown path is a 404.
class TestServer {
  public:
    struct Request {
        std::string path;
        std::map<std::string, std::string> headers;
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

    // "http://127.0.0.1:PORT" followed by the path.
    std::string url(const std::string& path) const;
    int port() const { return port_; }
    const std::vector<Request>& requests() const { return requests_; }
    int hits(const std::string& path) const;

  private:
    static void onRequest(SoupServer*,
                          SoupServerMessage* message,
                          const char* path,
                          GHashTable*,
                          gpointer self);

    SoupServer* server_ = nullptr;
    int port_ = 0;
    std::map<std::string, Handler> routes_;
    std::vector<Request> requests_;
};

}  // namespace orvo::test
