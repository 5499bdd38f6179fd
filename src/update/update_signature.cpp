/*
 * Verifies RSA signatures and computes hashes through CryptoAPI functions that are looked up in
 * advapi32.dll once and shared in one table. Each public call builds its own verify-only Provider
 * for the requested hash, so no context outlives a call. askCryptoApi probes which hash a provider
 * can actually create. VerifySignature imports the key, hashes the data and checks the
 * byte-reversed signature. CheckManifestSignature and HashOfBytes build on these for the
 * manifest's statement and the installer's digest.
 */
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
    BOOL(WINAPI *getHashParam)(HCRYPTHASH, DWORD, BYTE *, DWORD *, DWORD);
    BOOL(WINAPI *destroyHash)(HCRYPTHASH);
    BOOL(WINAPI *verify)(HCRYPTHASH, const BYTE *, DWORD, HCRYPTKEY, LPCSTR, DWORD);

    // All nine pointers must be found; if any is missing, Provider never tries to acquire, so
    // checks report SignatureUnverifiable and HashOfBytes returns an empty string.
    bool complete() const {
        return acquire && release && importKey && destroyKey && createHash && hashData &&
               getHashParam && destroyHash && verify;
    }
};

const CryptoFunctions &cryptoFunctions() {
    // A function-local static, so the nine lookups run on the first call only and every later call
    // shares the same table.
    static const CryptoFunctions functions = {
        SystemFunction<decltype(CryptoFunctions::acquire)>("advapi32.dll", "CryptAcquireContextA"),
        SystemFunction<decltype(CryptoFunctions::release)>("advapi32.dll", "CryptReleaseContext"),
        SystemFunction<decltype(CryptoFunctions::importKey)>("advapi32.dll", "CryptImportKey"),
        SystemFunction<decltype(CryptoFunctions::destroyKey)>("advapi32.dll", "CryptDestroyKey"),
        SystemFunction<decltype(CryptoFunctions::createHash)>("advapi32.dll", "CryptCreateHash"),
        SystemFunction<decltype(CryptoFunctions::hashData)>("advapi32.dll", "CryptHashData"),
        SystemFunction<decltype(CryptoFunctions::getHashParam)>("advapi32.dll",
                                                                "CryptGetHashParam"),
        SystemFunction<decltype(CryptoFunctions::destroyHash)>("advapi32.dll", "CryptDestroyHash"),
        SystemFunction<decltype(CryptoFunctions::verify)>("advapi32.dll", "CryptVerifySignatureA"),
    };
    return functions;
}

// A verification context of the provider that does `hash`, released when it
// goes; `acquired` says whether there is one.
class Provider {
  public:
    // CRYPT_VERIFYCONTEXT asks for a context without a key container, which is enough for
    // importing a public key and verifying. CryptoNone, or an incomplete table, leaves the object
    // unacquired without calling the system.
    explicit Provider(CryptoOffer hash) {
        const CryptoFunctions &crypt = cryptoFunctions();
        if (!crypt.complete() || hash == CryptoNone)
            return;
        // The type's default provider, else the names it has had: Windows XP
        // SP3 calls the AES one a prototype.
        static const char *const aesNames[] = {
            nullptr, "Microsoft Enhanced RSA and AES Cryptographic Provider",
            "Microsoft Enhanced RSA and AES Cryptographic Provider (Prototype)"};
        static const char *const fullNames[] = {nullptr, MS_ENHANCED_PROV_A, MS_DEF_PROV_A};
        const char *const *names = hash == CryptoSha256 ? aesNames : fullNames;
        DWORD type = hash == CryptoSha256 ? RsaAesProvider : PROV_RSA_FULL;
        // Tries the three names in order and stops at the first that succeeds; the null entry asks
        // for the type's default provider.
        for (int i = 0; i < 3 && !acquired; ++i)
            acquired =
                crypt.acquire(&provider, nullptr, names[i], type, CRYPT_VERIFYCONTEXT) != FALSE;
    }
    // Releases only a context that was acquired; copying is deleted below so one handle is never
    // released twice.
    ~Provider() {
        if (acquired)
            cryptoFunctions().release(provider, 0);
    }
    Provider(const Provider &) = delete;
    Provider &operator=(const Provider &) = delete;

    HCRYPTPROV provider = 0;
    bool acquired = false;
};

// Anything but CryptoSha256 maps to SHA-1; CryptoNone never reaches a hash because Provider stays
// unacquired for it.
ALG_ID algorithmOf(CryptoOffer hash) {
    return hash == CryptoSha256 ? Sha256 : CALG_SHA1;
}

// A hash object over the bytes, or 0.
HCRYPTHASH hashBytes(const Provider &provider, CryptoOffer hash, const char *data, size_t size) {
    const CryptoFunctions &crypt = cryptoFunctions();
    HCRYPTHASH object = 0;
    if (!crypt.createHash(provider.provider, algorithmOf(hash), 0, 0, &object))
        return 0;
    // The hash is fed in pieces a DWORD can count.
    for (size_t done = 0; done < size;) {
        // Pieces are at most 0x10000000 bytes: 0x28000000 bytes go in as 0x10000000, 0x10000000
        // and 0x08000000. A size of 0 feeds nothing and yields the hash of empty input.
        DWORD piece = static_cast<DWORD>(size - done > 0x10000000 ? 0x10000000 : size - done);
        // On failure the hash is destroyed here, so a 0 result leaves the caller nothing to free;
        // a non-zero result must be destroyed by the caller.
        if (!crypt.hashData(object, reinterpret_cast<const BYTE *>(data) + done, piece, 0)) {
            crypt.destroyHash(object);
            return 0;
        }
        done += piece;
    }
    return object;
}

// Asks the system which hash its providers can verify RSA signatures with.
CryptoOffer askCryptoApi() {
    // SHA-256 is tried first so the stronger hash wins; a provider that is acquired but cannot
    // create its hash falls through to SHA-1.
    for (CryptoOffer hash : {CryptoSha256, CryptoSha1}) {
        Provider provider(hash);
        if (!provider.acquired)
            continue;
        HCRYPTHASH object = 0;
        if (cryptoFunctions().createHash(provider.provider, algorithmOf(hash), 0, 0, &object)) {
            cryptoFunctions().destroyHash(object);
            return hash;
        }
    }
    return CryptoNone;
}

} // namespace

CryptoOffer (*CryptoOffered)() = askCryptoApi;

SignatureCheck VerifySignature(CryptoOffer hash, const char *data, size_t size,
                               const std::vector<unsigned char> &signature,
                               const unsigned char *publicKey, unsigned publicKeySize) {
    Provider provider(hash);
    if (!provider.acquired)
        return SignatureUnverifiable;
    const CryptoFunctions &crypt = cryptoFunctions();
    SignatureCheck result = SignatureUnverifiable;
    HCRYPTKEY key = 0;
    HCRYPTHASH object = 0;
    // When the key cannot be imported or the data cannot be hashed, the result stays
    // SignatureUnverifiable; only the verification step itself yields SignatureWrong.
    if (crypt.importKey(provider.provider, publicKey, publicKeySize, 0, 0, &key) &&
        (object = hashBytes(provider, hash, data, size)) != 0) {
        // CryptoAPI takes the signature least significant byte first.
        std::vector<BYTE> reversed(signature.rbegin(), signature.rend());
        // An empty signature counts as wrong without asking the system; any FALSE from verify,
        // whatever its cause, also gives SignatureWrong.
        result =
            !reversed.empty() && crypt.verify(object, reversed.data(),
                                              static_cast<DWORD>(reversed.size()), key, nullptr, 0)
                ? SignatureValid
                : SignatureWrong;
    }
    if (object)
        crypt.destroyHash(object);
    if (key)
        crypt.destroyKey(key);
    return result;
}

SignatureCheck CheckManifestSignature(const UpdateManifest &manifest, CryptoOffer hash) {
    if (hash == CryptoNone)
        return SignatureUnverifiable;
    // The signature covers the statement rebuilt from the parsed fields, not the answer's raw
    // text, and the signature chosen matches the hash the provider was asked for.
    std::string statement = ManifestStatement(manifest);
    return VerifySignature(hash, statement.data(), statement.size(),
                           hash == CryptoSha256 ? manifest.rsaSha256 : manifest.rsaSha1,
                           UpdatePublicKey, UpdatePublicKeySize);
}

std::string HashOfBytes(CryptoOffer hash, const char *data, size_t size) {
    Provider provider(hash);
    if (!provider.acquired)
        return "";
    HCRYPTHASH object = hashBytes(provider, hash, data, size);
    if (!object)
        return "";
    // 32 bytes hold a SHA-256 value; for SHA-1 the call sets length to 20, so the text has 64 or
    // 40 digits.
    BYTE value[32];
    DWORD length = sizeof value;
    bool got = cryptoFunctions().getHashParam(object, HP_HASHVAL, value, &length, 0) != FALSE;
    cryptoFunctions().destroyHash(object);
    return got ? HexText(value, length) : "";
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
