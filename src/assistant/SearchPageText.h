#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/AddressPolicy.h"
#include "platform/Http.h"
#include "platform/Url.h"

namespace orvo {

// The text of one result page for the search answer: fetched without cookies
// under the public address policy, cut at 600,000 bytes, decoded and reduced
// to 1,500 characters of visible text.
class SearchPageText {
  public:
    static constexpr std::size_t byteLimit = 600'000;
    static constexpr std::size_t characterLimit = 1500;
    static constexpr std::chrono::milliseconds deadline{5000};

    struct Fetching {
        // The web views' own user agent.
        std::string userAgent;
        AddressPolicy policy = AddressPolicy::publicOnly();
    };

    // The page's text, "" on any failure: no answer within the deadline
    // (redirects included), a refused address, a type that is not HTML, or
    // a body that can't be decoded. `done` runs on the main loop unless the
    // handle is dropped first.
    [[nodiscard]] static Http::Handle fetch(const Url& url,
                                            const Fetching& fetching,
                                            std::function<void(std::string)> done);

    // The body as text: UTF-8, else ISO Latin-1. A body cut at the byte
    // limit first loses a character left incomplete at its end, so one cut
    // character does not turn the whole page into Latin-1.
    static std::optional<std::string> decode(const Bytes& body, bool truncated);

    // The visible text of decoded HTML: script, style, noscript, svg, nav,
    // footer and header elements, comments and then every tag each become a
    // blank; six entities are decoded ("&amp;" last, so "&amp;lt;" reads
    // "&lt;"); every run of white space becomes one blank; the first 1,500
    // characters are kept, untrimmed. Each step is one linear scan.
    static std::string clean(std::string_view html);

    // The steps of clean(), for tests.
    static std::string withoutElements(std::string_view html);
    static std::string withoutComments(std::string_view html);
    static std::string withoutTags(std::string_view html);
    static std::string decodedEntities(std::string_view text);
    static std::string collapsedSpaces(std::string_view text);
};

}  // namespace orvo
