// Checks that a downloaded installer was signed with the vendor's key, with
// the system's CryptoAPI (RSA, PKCS #1 v1.5, SHA-256).
#pragma once

#include <string>
#include <vector>

// The one public key an installer must be signed with: a CryptoAPI
// PUBLICKEYBLOB. The shipped program links the vendor's key; the test
// programs link the test key instead (see update_key.cmake). There is no
// other way to give the program a key.
extern const unsigned char UpdatePublicKey[];
extern const unsigned UpdatePublicKeySize;

enum SignatureCheck {
    SignatureValid,
    SignatureAbsent,      // the answer carries no signature
    SignatureUnreadable,  // not in the signature format
    SignatureWrong,       // does not match the bytes or the key
    SignatureUnverifiable // the system offers no RSA with SHA-256
};

// Verifies `signature` (most significant byte first, as it is sent) of the
// bytes against `publicKey`.
SignatureCheck VerifySignature(const char *data, size_t size,
                               const std::vector<unsigned char> &signature,
                               const unsigned char *publicKey, unsigned publicKeySize);

// The signature text of an update answer against the built-in key.
SignatureCheck CheckInstallerSignature(const char *data, size_t size,
                                       const std::string &signatureText);

// What the log says about an outcome other than SignatureValid.
const char *SignatureProblem(SignatureCheck check);
