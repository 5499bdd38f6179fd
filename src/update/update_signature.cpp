#include "update/update_signature.h"

#include <windows.h>
// Needs the types of windows.h.
#include <wincrypt.h>

#include "base/handles.h"
#include "update/update_texts.h"

namespace {

// Newer than the headers the build targets; the values are fixed.
const DWORD RsaAesProvider = 24;  // PROV_RSA_AES
const ALG_ID Sha256 = 0x0000800c; // CALG_SHA_256

// CryptoAPI came with later releases of Windows 95 and NT 4, so every
// function is looked up at run time.
struct CryptoFunctions {
    BOOL(WINAPI *acquire)(HCRYPTPROV *, LPCSTR, LPCSTR, DWORD, DWORD);
    BOOL(WINAPI *release)(HCRYPTPROV, DWORD);
    BOOL(WINAPI *importKey)(HCRYPTPROV, const BYTE *, DWORD, HCRYPTKEY, DWORD, HCRYPTKEY *);
    BOOL(WINAPI *destroyKey)(HCRYPTKEY);
    BOOL(WINAPI *createHash)(HCRYPTPROV, ALG_ID, HCRYPTKEY, DWORD, HCRYPTHASH *);
    BOOL(WINAPI *hashData)(HCRYPTHASH, const BYTE *, DWORD, DWORD);
    BOOL(WINAPI *destroyHash)(HCRYPTHASH);
    BOOL(WINAPI *verify)(HCRYPTHASH, const BYTE *, DWORD, HCRYPTKEY, LPCSTR, DWORD);

    bool complete() const {
        return acquire && release && importKey && destroyKey && createHash && hashData &&
               destroyHash && verify;
    }
};

const CryptoFunctions &cryptoFunctions() {
    static const CryptoFunctions functions = {
        SystemFunction<decltype(CryptoFunctions::acquire)>("advapi32.dll", "CryptAcquireContextA"),
        SystemFunction<decltype(CryptoFunctions::release)>("advapi32.dll", "CryptReleaseContext"),
        SystemFunction<decltype(CryptoFunctions::importKey)>("advapi32.dll", "CryptImportKey"),
        SystemFunction<decltype(CryptoFunctions::destroyKey)>("advapi32.dll", "CryptDestroyKey"),
        SystemFunction<decltype(CryptoFunctions::createHash)>("advapi32.dll", "CryptCreateHash"),
        SystemFunction<decltype(CryptoFunctions::hashData)>("advapi32.dll", "CryptHashData"),
        SystemFunction<decltype(CryptoFunctions::destroyHash)>("advapi32.dll", "CryptDestroyHash"),
        SystemFunction<decltype(CryptoFunctions::verify)>("advapi32.dll", "CryptVerifySignatureA"),
    };
    return functions;
}

} // namespace

SignatureCheck VerifySignature(const char *data, size_t size,
                               const std::vector<unsigned char> &signature,
                               const unsigned char *publicKey, unsigned publicKeySize) {
    const CryptoFunctions &crypt = cryptoFunctions();
    if (!crypt.complete())
        return SignatureUnverifiable;
    // The type's default provider, else the names it has had: Windows XP SP3
    // calls it a prototype.
    static const char *const providerNames[] = {
        nullptr, "Microsoft Enhanced RSA and AES Cryptographic Provider",
        "Microsoft Enhanced RSA and AES Cryptographic Provider (Prototype)"};
    HCRYPTPROV provider = 0;
    bool acquired = false;
    for (const char *name : providerNames)
        if (!acquired)
            acquired = crypt.acquire(&provider, nullptr, name, RsaAesProvider, CRYPT_VERIFYCONTEXT);
    if (!acquired)
        return SignatureUnverifiable;
    SignatureCheck result = SignatureUnverifiable;
    HCRYPTKEY key = 0;
    HCRYPTHASH hash = 0;
    if (crypt.importKey(provider, publicKey, publicKeySize, 0, 0, &key) &&
        crypt.createHash(provider, Sha256, 0, 0, &hash)) {
        // The hash is fed in pieces a DWORD can count.
        bool hashed = true;
        for (size_t done = 0; hashed && done < size;) {
            DWORD piece = static_cast<DWORD>(size - done > 0x10000000 ? 0x10000000 : size - done);
            hashed = crypt.hashData(hash, reinterpret_cast<const BYTE *>(data) + done, piece, 0);
            done += piece;
        }
        if (hashed) {
            // CryptoAPI takes the signature least significant byte first.
            std::vector<BYTE> reversed(signature.rbegin(), signature.rend());
            result = !reversed.empty() &&
                             crypt.verify(hash, reversed.data(),
                                          static_cast<DWORD>(reversed.size()), key, nullptr, 0)
                         ? SignatureValid
                         : SignatureWrong;
        }
    }
    if (hash)
        crypt.destroyHash(hash);
    if (key)
        crypt.destroyKey(key);
    crypt.release(provider, 0);
    return result;
}

SignatureCheck CheckInstallerSignature(const char *data, size_t size,
                                       const std::string &signatureText) {
    std::vector<unsigned char> signature;
    switch (ParseSignatureText(signatureText, signature)) {
    case SignatureMissing:
        return SignatureAbsent;
    case SignatureMalformed:
        return SignatureUnreadable;
    case SignatureParsed:
        break;
    }
    return VerifySignature(data, size, signature, UpdatePublicKey, UpdatePublicKeySize);
}

const char *SignatureProblem(SignatureCheck check) {
    switch (check) {
    case SignatureValid:
        return "signature valid";
    case SignatureAbsent:
        return "no signature";
    case SignatureUnreadable:
        return "unreadable signature";
    case SignatureWrong:
        return "signature does not match";
    case SignatureUnverifiable:
        return "signatures cannot be checked on this system";
    }
    return "";
}
