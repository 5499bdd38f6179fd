/*
 * Holds one OpenSSL private key, owned by SigningKey and freed in its destructor. load and
 * generate replace it, and sign uses whichever key is current to produce the hex signature word.
 */
#include "update_signing.h"

#include <cstdio>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <vector>

SigningKey::SigningKey() = default;

SigningKey::~SigningKey() {
    EVP_PKEY_free(key_);
}

bool SigningKey::load(const std::string &path, std::string &error) {
    FILE *file = std::fopen(path.c_str(), "r");
    if (!file) {
        error = "cannot open " + path;
        return false;
    }
    EVP_PKEY *key = PEM_read_PrivateKey(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    // A key that is not RSA, or is under 2048 bits, is refused just like an unreadable file.
    if (!key || EVP_PKEY_base_id(key) != EVP_PKEY_RSA || EVP_PKEY_get_bits(key) < 2048) {
        EVP_PKEY_free(key);
        error = path + " holds no RSA private key of 2048 bits or more";
        return false;
    }
    // The old key is freed only after the new one has passed, so a failed load leaves the previous
    // key in place.
    EVP_PKEY_free(key_);
    key_ = key;
    return true;
}

bool SigningKey::generate() {
    EVP_PKEY *key = EVP_RSA_gen(2048);
    if (!key)
        return false;
    EVP_PKEY_free(key_);
    key_ = key;
    return true;
}

std::string SigningKey::sign(const std::string &bytes) const {
    if (!key_)
        return "";
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    EVP_PKEY_CTX *keyContext = nullptr;
    std::vector<unsigned char> signature;
    size_t length = 0;
    // Each call runs only if the one before it succeeded; the last asks, with a null buffer, for
    // the largest signature length.
    bool signedOk = context &&
                    EVP_DigestSignInit(context, &keyContext, EVP_sha256(), nullptr, key_) == 1 &&
                    EVP_PKEY_CTX_set_rsa_padding(keyContext, RSA_PKCS1_PADDING) == 1 &&
                    EVP_DigestSignUpdate(context, bytes.data(), bytes.size()) == 1 &&
                    EVP_DigestSignFinal(context, nullptr, &length) == 1;
    if (signedOk) {
        signature.resize(length);
        signedOk = EVP_DigestSignFinal(context, signature.data(), &length) == 1;
        // Shrinks the buffer to the length the second call actually wrote.
        signature.resize(length);
    }
    EVP_MD_CTX_free(context);
    if (!signedOk)
        return "";
    static const char digits[] = "0123456789abcdef";
    std::string text = "rsa-sha256=";
    // Each byte becomes two lowercase digits, high nibble first: 0x3c gives "3c".
    for (unsigned char byte : signature) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}
