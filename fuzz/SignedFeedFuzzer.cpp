// The update feed with its detached signature, checked against a fixed key
// whose private half signed the seeds: the first 64 bytes are the signature,
// the rest the feed. Only a feed that passes is decoded, as the updater does.

#include <vector>

#include "FuzzInput.h"
#include "platform/Ed25519.h"
#include "updater/Updater.h"

using namespace orvo;
using orvo::fuzz::check;

namespace {

const std::vector<std::uint8_t> publicKey = {
    0x90, 0x60, 0xfb, 0xd8, 0x1a, 0x7e, 0xad, 0x55, 0x6d, 0xbb, 0x6b, 0x0b, 0x4f, 0xa3, 0x6d, 0x87,
    0xc4, 0xab, 0xb1, 0xa3, 0xf2, 0x79, 0x02, 0x16, 0xe0, 0x9e, 0x55, 0xde, 0x0f, 0xfc, 0xe5, 0xfc,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput input(data, size);
    const auto signatureText = input.take(Ed25519::signatureSize);
    const std::vector<std::uint8_t> signature(signatureText.begin(), signatureText.end());
    const auto feed = input.rest();

    const bool valid = Ed25519::verify(publicKey, feed, signature);
    if (signature.size() != Ed25519::signatureSize)
        check(!valid, "a short signature is never valid");
    // The same bytes under no key, or a key of the wrong size, never pass.
    check(!Ed25519::verify({}, feed, signature), "an empty key never verifies");
    check(!Ed25519::verify(std::vector<std::uint8_t>(publicKey.begin(), publicKey.end() - 1), feed, signature),
          "a short key never verifies");
    if (!valid)
        return 0;
    (void)Updater::decode(input.restBytes());
    return 0;
}
