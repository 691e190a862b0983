/*
 * Wraps a GnuTLS private key that is generated on construction and released on destruction, and
 * copies public keys and signatures out of GnuTLS's buffers into standard containers.
 */
#include "support/SigningKey.h"

#include <gnutls/abstract.h>
#include <gnutls/gnutls.h>

#include <stdexcept>

namespace orvo::test {

SigningKey::SigningKey() {
    if (gnutls_privkey_init(&key_) < 0 || gnutls_privkey_generate(key_, GNUTLS_PK_EDDSA_ED25519, 256, 0) < 0)
        throw std::runtime_error("no Ed25519 key could be made");
}

SigningKey::~SigningKey() {
    gnutls_privkey_deinit(key_);
}

std::vector<std::uint8_t> SigningKey::publicKey() const {
    gnutls_pubkey_t pub = nullptr;
    gnutls_pubkey_init(&pub);
    gnutls_pubkey_import_privkey(pub, key_, 0, 0);
    gnutls_ecc_curve_t curve{};
    gnutls_datum_t x{};
    std::vector<std::uint8_t> out;
    // An Ed25519 public key has a single coordinate, so null is passed for y. If the export fails
    // the caller gets an empty vector, not an exception.
    if (gnutls_pubkey_export_ecc_raw2(pub, &curve, &x, nullptr, 0) >= 0) {
        out.assign(x.data, x.data + x.size);
        gnutls_free(x.data);
    }
    gnutls_pubkey_deinit(pub);
    return out;
}

std::string SigningKey::sign(const std::string& message) const {
    // The datum's pointer is not const, hence the cast; signing only reads the message.
    gnutls_datum_t data{reinterpret_cast<unsigned char*>(const_cast<char*>(message.data())),
                        static_cast<unsigned>(message.size())};
    gnutls_datum_t signature{};
    if (gnutls_privkey_sign_data2(key_, GNUTLS_SIGN_EDDSA_ED25519, 0, &data, &signature) < 0)
        throw std::runtime_error("signing failed");
    std::string out(reinterpret_cast<const char*>(signature.data), signature.size);
    gnutls_free(signature.data);
    return out;
}

}  // namespace orvo::test
