// Addresses as pages, links and the engine report them, and the encoding
// helpers every other reader of addresses relies on.

#include <glib.h>

#include "FuzzInput.h"
#include "platform/Url.h"

using namespace orvo;
using orvo::fuzz::check;

namespace {

bool isUtf8(std::string_view text) {
    return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

void readAll(const Url& url) {
    (void)url.host();
    (void)url.path();
    (void)url.queryItems();
    (void)url.fragment();
    (void)url.withoutUserInfo();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (auto url = Url::parse(text)) {
        readAll(*url);
        // An address reads back as it was written.
        auto again = Url::parse(url->absoluteString());
        check(again && *again == *url, "a parsed address parses again to itself");
    }

    (void)Url::percentDecode(text);
    if (isUtf8(text)) {
        for (auto kept : {Url::pathKept, Url::queryValueKept}) {
            const auto decoded = Url::percentDecode(Url::percentEncode(text, kept));
            check(decoded && *decoded == text, "percent-encoding decodes back to its text");
        }
    }

    // The same bytes as a path and one query value of a built address.
    fuzz::FuzzInput input(data, size);
    const auto path = input.take(input.byte());
    const auto value = input.rest();
    if (auto built = Url::make("https", "example.com", path, {{"q", std::string(value)}})) {
        readAll(*built);
        if (isUtf8(value)) {
            const auto items = built->queryItems();
            check(items.size() == 1 && items[0].value == std::string(value), "a built query value reads back");
        }
    }
    return 0;
}
