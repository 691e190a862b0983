// The update feed's record, decoded as it is once its signature has passed.

#include "FuzzInput.h"
#include "updater/Updater.h"

using namespace orvo;
using orvo::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Bytes body(data, data + size);
    if (const auto release = Updater::decode(body))
        check(!release->url.scheme().empty(), "a release's address is a URL");
    return 0;
}
