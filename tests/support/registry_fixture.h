// Gives a test its own HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER or
// HKEY_CLASSES_ROOT: the predefined key is redirected to an empty scratch key
// for this process until the object goes, and the scratch key is deleted then.
//
//     RegistryOverride machine(HKEY_LOCAL_MACHINE);
//     machine.setString("Software\\Kestrova\\Vantrel", "FirstRun", "1");
//
// The scratch key lives under the real HKEY_CURRENT_USER (or, when HKCU itself
// is redirected, under the real HKEY_LOCAL_MACHINE).
#pragma once

#include <string>
#include <vector>
#include <windows.h>

class RegistryOverride {
  public:
    explicit RegistryOverride(HKEY root);
    ~RegistryOverride();
    RegistryOverride(const RegistryOverride &) = delete;
    RegistryOverride &operator=(const RegistryOverride &) = delete;

    // Helpers that write and read through the redirected root.
    void setString(const char *keyPath, const char *name, const char *text,
                   DWORD type = REG_SZ);
    void setDword(const char *keyPath, const char *name, DWORD value);
    void setBinary(const char *keyPath, const char *name, const void *data, DWORD size,
                   DWORD type = REG_BINARY);
    bool keyExists(const char *keyPath) const;
    bool valueExists(const char *keyPath, const char *name) const;
    // The raw data and type of a value; false when it is missing.
    bool read(const char *keyPath, const char *name, std::string &data, DWORD *type = nullptr) const;
    std::string readString(const char *keyPath, const char *name) const;
    DWORD readDword(const char *keyPath, const char *name) const;
    // Creates the key when needed and denies every access to it (an empty
    // access list), as a key of another account would; undone when the
    // object goes, so that the scratch key can be deleted.
    void lockKey(const char *keyPath);

    // The scratch key a root is redirected to now, or null.
    static HKEY activeScratch(HKEY root);
    // Where the scratch key lives: under "Software\\VantrelTests" of the real
    // HKEY_CURRENT_USER (HKEY_LOCAL_MACHINE for a redirected HKEY_CURRENT_USER),
    // with this name. Another process can redirect its root to the same key
    // with ShareRegistryOverride.
    const std::string &scratchName() const { return scratchName_; }

  private:
    HKEY root_;
    HKEY parent_ = nullptr; // the real key the scratch key is in
    HKEY scratch_ = nullptr;
    std::string scratchName_;
    std::vector<std::string> locked_;
};

// In another process of the test (a child it started): redirects `root` to
// the scratch key named `scratchName` of a RegistryOverride of the parent,
// for the rest of the process. Open the keys of every root first, then
// redirect: a redirected HKEY_CURRENT_USER would hide the others' keys.
HKEY OpenSharedScratch(HKEY root, const std::string &scratchName);
void ShareRegistryOverride(HKEY root, HKEY scratch);
