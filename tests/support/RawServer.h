#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gio/gio.h>

namespace orvo::test {

// A server on 127.0.0.1 that answers every connection with the same bytes,
// written as they stand once the request's head has arrived, and then
// closes it: for answers no well-behaved HTTP server gives, such as a
// proxy's refusal to open a tunnel or headers followed by nothing. Run by
// the main loop of the test that owns it.
class RawServer {
  public:
    explicit RawServer(std::string reply);
    ~RawServer();
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    // "http://127.0.0.1:PORT" followed by the path.
    std::string url(const std::string& path) const;
    // The first line of every request answered so far, in order.
    const std::vector<std::string>& requestLines() const { return shared_->lines; }

  private:
    struct Shared {
        std::string reply;
        std::vector<std::string> lines;
    };
    static gboolean onIncoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer self);

    std::shared_ptr<Shared> shared_;
    GSocketService* service_ = nullptr;
    GCancellable* cancellable_ = nullptr;
    int port_ = 0;
};

}  // namespace orvo::test
