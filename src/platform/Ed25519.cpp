#include "platform/Ed25519.h"

#include <gnutls/abstract.h>
#include <gnutls/gnutls.h>

namespace orvo {

bool Ed25519::verify(const std::vector<std::uint8_t>& publicKey,
                     std::string_view message,
                     const std::vector<std::uint8_t>& signature) {
    if (publicKey.size() != publicKeySize || signature.size() != signatureSize)
        return false;
    gnutls_pubkey_t key = nullptr;
    if (gnutls_pubkey_init(&key) < 0)
        return false;
    gnutls_datum_t point{const_cast<unsigned char*>(publicKey.data()),
                         static_cast<unsigned>(publicKey.size())};
    bool valid = false;
    if (gnutls_pubkey_import_ecc_raw(key, GNUTLS_ECC_CURVE_ED25519, &point, nullptr) >= 0) {
        gnutls_datum_t data{reinterpret_cast<unsigned char*>(const_cast<char*>(message.data())),
                            static_cast<unsigned>(message.size())};
        gnutls_datum_t sig{const_cast<unsigned char*>(signature.data()),
                           static_cast<unsigned>(signature.size())};
        valid = gnutls_pubkey_verify_data2(key, GNUTLS_SIGN_EDDSA_ED25519, 0, &data, &sig) >= 0;
    }
    gnutls_pubkey_deinit(key);
    return valid;
}

}  // namespace orvo
