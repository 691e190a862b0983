#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct gnutls_privkey_st;

namespace orvo::test {

// A fresh Ed25519 key pair made with GnuTLS, to sign what a test serves.
class SigningKey {
  public:
    SigningKey();
    ~SigningKey();
    SigningKey(const SigningKey&) = delete;
    SigningKey& operator=(const SigningKey&) = delete;

    // The 32 raw bytes of the public key.
    std::vector<std::uint8_t> publicKey() const;
    // The 64 raw bytes of the signature of `message`.
    std::string sign(const std::string& message) const;

  private:
    ::gnutls_privkey_st* key_ = nullptr;
};

}  // namespace orvo::test
