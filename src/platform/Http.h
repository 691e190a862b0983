#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/AddressPolicy.h"
#include "platform/Defaults.h"
#include "platform/JobHandle.h"
#include "platform/Url.h"

namespace orvo {

struct HttpJob;

// HTTP requests over libsoup, delivered on the main loop. Requests carry no
// cookies and use no cache; each has a deadline for the whole exchange (not
// just an idle time-out) and a cap on the body bytes read while streaming.
//
// A request for an address from outside (a link found in a page, say) carries
// an address policy: it then goes out on a session of its own with no proxy,
// only to http and https, follows at most `maxRedirects` redirects itself
// and checks every hop's target and the address each connection actually
// reached before a byte of the request is written.
class Http {
  public:
    // What a body longer than `maxBytes` does: fail the request, or end it
    // there keeping the first `maxBytes` bytes.
    enum class Overflow { fail, truncate };

    struct Request {
        Url url;
        std::chrono::milliseconds timeout{8000};
        std::size_t maxBytes = 1'000'000;
        std::vector<std::pair<std::string, std::string>> headers;
        Overflow overflow = Overflow::fail;
        std::optional<AddressPolicy> policy;
        int maxRedirects = 5;
    };

    enum class Failure { none, network, timedOut, tooLarge, refused };

    struct Response {
        int status = 0;
        std::string contentType;  // the media type, without parameters
        Bytes body;
        // The body was cut at `maxBytes` (truncate mode only).
        bool truncated = false;
        Failure failure = Failure::none;
        bool ok() const { return failure == Failure::none; }
    };

    // Owns one request: destroying or cancelling it stops the request, and
    // the completion is never called after that.
    using Handle = JobHandle<HttpJob>;

    [[nodiscard]] static Handle fetch(Request request, std::function<void(Response)> done);
};

template <>
void JobHandle<HttpJob>::cancel();
template <>
bool JobHandle<HttpJob>::isRunning() const;

}  // namespace orvo
