// Signs installers for the update answer: RSA, PKCS #1 v1.5, SHA-256, as
// "rsa-sha256=" and the signature in hexadecimal (docs/update-signatures.md).
#pragma once

#include <memory>
#include <string>

struct evp_pkey_st;

class SigningKey {
  public:
    SigningKey();
    ~SigningKey();
    SigningKey(const SigningKey &) = delete;
    SigningKey &operator=(const SigningKey &) = delete;

    // Reads a PEM private key; false (with a reason) when it cannot be used.
    bool load(const std::string &path, std::string &error);
    // A fresh 2048-bit key that nobody trusts, for tests of a wrong signature.
    bool generate();
    bool loaded() const { return key_ != nullptr; }

    // The signature word of the update answer; "" when nothing could be signed.
    std::string sign(const std::string &bytes) const;

  private:
    evp_pkey_st *key_ = nullptr;
};
