// Checks the vendor's signed description of an update installer, and the
// installer against it, with the system's CryptoAPI: RSA with PKCS #1 v1.5
// over SHA-256, or over SHA-1 where the system offers no SHA-256.
#pragma once

#include <string>
#include <vector>

struct UpdateManifest;

// The one public key a manifest must be signed with: a CryptoAPI
// PUBLICKEYBLOB. The shipped program links the vendor's key; the test
// programs link the test key instead (see update_key.cmake). There is no
// other way to give the program a key.
extern const unsigned char UpdatePublicKey[];
extern const unsigned UpdatePublicKeySize;

// The strongest hash the system's CryptoAPI offers for RSA signatures.
enum CryptoOffer {
    CryptoNone,  // no CryptoAPI, or no RSA provider (Windows 95 and NT 4 as shipped)
    CryptoSha1,  // RSA with SHA-1 only (Windows 98 to 2000, XP before SP3)
    CryptoSha256 // the "RSA and AES" provider (XP SP3 and later)
};

// The one seam that asks the system; tests replace it to stand for an older
// system. Its default looks the providers up every time it is called.
extern CryptoOffer (*CryptoOffered)();

enum SignatureCheck {
    SignatureValid,
    SignatureAbsent,      // the answer carries no signature
    SignatureUnreadable,  // not in the manifest's format
    SignatureWrong,       // does not match the statement or the key
    SignatureUnverifiable // the system cannot check signatures
};

// Verifies `signature` (most significant byte first, as it is sent) of the
// bytes against `publicKey`, hashing with `hash` (SHA-1 or SHA-256).
SignatureCheck VerifySignature(CryptoOffer hash, const char *data, size_t size,
                               const std::vector<unsigned char> &signature,
                               const unsigned char *publicKey, unsigned publicKeySize);

// The manifest's signature that `hash` calls for, against the built-in key.
SignatureCheck CheckManifestSignature(const UpdateManifest &manifest, CryptoOffer hash);

// The bytes' SHA-1 or SHA-256 in lower-case hexadecimal, as the manifest
// states it; "" when the system cannot compute it.
std::string HashOfBytes(CryptoOffer hash, const char *data, size_t size);

// What the log says about an outcome other than SignatureValid.
const char *SignatureProblem(SignatureCheck check);
