#include "platform/Ed25519.h"

#include <dlfcn.h>
#include <nettle/eddsa.h>

namespace orvo {

namespace {

using Verify = decltype(&ed25519_sha512_verify);

// Nettle's header renames its functions to their exported names with macros;
// the name is spelled through them so it stays the one the header declares.
#define ORVO_EXPORTED_NAME_(name) #name
#define ORVO_EXPORTED_NAME(name) ORVO_EXPORTED_NAME_(name)

// Hogweed, with Nettle and GMP under it, is loaded the first time a signature
// is checked rather than with the program: most runs check none, and a
// loaded library keeps its tables and relocated data resident. Null when the
// library or its function can't be had; then no signature is valid.
Verify loadVerify() {
    static const Verify verify = []() -> Verify {
        void* library = dlopen(ORVO_HOGWEED_SONAME, RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return nullptr;
        return reinterpret_cast<Verify>(dlsym(library, ORVO_EXPORTED_NAME(ed25519_sha512_verify)));
    }();
    return verify;
}

}  // namespace

bool Ed25519::verify(const std::vector<std::uint8_t>& publicKey,
                     std::string_view message,
                     const std::vector<std::uint8_t>& signature) {
    static_assert(publicKeySize == ED25519_KEY_SIZE && signatureSize == ED25519_SIGNATURE_SIZE);
    if (publicKey.size() != publicKeySize || signature.size() != signatureSize)
        return false;
    const Verify verify = loadVerify();
    if (!verify)
        return false;
    return verify(publicKey.data(), message.size(), reinterpret_cast<const std::uint8_t*>(message.data()),
                  signature.data()) == 1;
}

}  // namespace orvo
