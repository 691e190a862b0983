#include "platform/Ed25519.h"

#include <nettle/eddsa.h>

namespace orvo {

bool Ed25519::verify(const std::vector<std::uint8_t>& publicKey,
                     std::string_view message,
                     const std::vector<std::uint8_t>& signature) {
    static_assert(publicKeySize == ED25519_KEY_SIZE && signatureSize == ED25519_SIGNATURE_SIZE);
    if (publicKey.size() != publicKeySize || signature.size() != signatureSize)
        return false;
    return ed25519_sha512_verify(publicKey.data(), message.size(),
                                 reinterpret_cast<const std::uint8_t*>(message.data()), signature.data()) == 1;
}

}  // namespace orvo
