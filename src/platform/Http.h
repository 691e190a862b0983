#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Defaults.h"
#include "platform/Url.h"

namespace orvo {

// HTTP requests over libsoup, delivered on the main loop. Requests carry no
// cookies and use no cache; each has a deadline for the whole exchange (not
// just an idle time-out) and a cap on the body bytes read while streaming.
class Http {
  public:
    struct Request {
        Url url;
        std::chrono::milliseconds timeout{8000};
        std::size_t maxBytes = 1'000'000;
        std::vector<std::pair<std::string, std::string>> headers;
    };

    enum class Failure { none, network, timedOut, tooLarge };

    struct Response {
        int status = 0;
        std::string contentType;  // the media type, without parameters
        Bytes body;
        Failure failure = Failure::none;
        bool ok() const { return failure == Failure::none; }
    };

    // Owns one request: destroying or cancelling it stops the request, and
    // the completion is never called after that.
    class Handle {
      public:
        Handle() = default;
        ~Handle() { cancel(); }
        Handle(Handle&&) noexcept = default;
        Handle& operator=(Handle&& other) noexcept {
            if (this != &other) {
                cancel();
                job_ = std::move(other.job_);
            }
            return *this;
        }
        void cancel();
        bool isRunning() const;

      private:
        friend class Http;
        std::shared_ptr<struct HttpJob> job_;
    };

    [[nodiscard]] static Handle fetch(Request request, std::function<void(Response)> done);
};

}  // namespace orvo
