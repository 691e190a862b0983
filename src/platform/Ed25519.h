#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace orvo {

// Checks detached Ed25519 signatures with Nettle's hogweed, which has no
// start-up work of its own (unlike GnuTLS, which sets itself up, PKCS #11
// modules included, as soon as the program loads it). Keys are the 32 raw
// bytes of the public point, signatures the 64 raw bytes of RFC 8032.
class Ed25519 {
  public:
    static constexpr std::size_t publicKeySize = 32;
    static constexpr std::size_t signatureSize = 64;

    // True only when `signature` is a valid signature of exactly `message`
    // by the holder of `publicKey`; a key or signature of the wrong size is
    // never valid.
    static bool verify(const std::vector<std::uint8_t>& publicKey,
                       std::string_view message,
                       const std::vector<std::uint8_t>& signature);
};

}  // namespace orvo
