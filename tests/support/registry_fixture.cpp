/*
 * Redirects HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE to a scratch key for one test, so the code
 * under test reads and writes an empty hive. Each scratch key lies under Software\VantrelTests in
 * the other root and is named from the process id and a counter. A process-wide map records the
 * redirections in force. This lets a second override reach the real other root, and lets a caller
 * that knows a scratch name open that key and redirect a root to it. The set and read helpers all
 * go through the redirected root. The destructor ends the redirection, reopens locked keys and
 * deletes the scratch tree.
 */
#include "support/registry_fixture.h"

#include <cstdio>
#include <map>
#include <gtest/gtest.h>
#include <shlwapi.h>

namespace {
// Combined with the process id, the counter gives names such as 1234-1 and then 1234-2 within one
// process.
int scratchCounter;
// The redirections in force, so that helpers can step around them.
std::map<HKEY, HKEY> activeOverrides;

// Windows reads the mapping of win.ini into the registry once for the whole
// system; Wine reads it at a process's first profile call, from whatever
// HKEY_LOCAL_MACHINE is in force then. That first call is made before the
// root is redirected, so that the profile calls map win.ini as the prefix
// does, whatever root a test gives itself.
void readWinIniMappingFirst(HKEY root) {
    // This is done once per process, and only while HKEY_LOCAL_MACHINE is still the real one.
    static bool read;
    if (read || root != HKEY_LOCAL_MACHINE || activeOverrides.count(HKEY_LOCAL_MACHINE))
        return;
    char unused[8];
    // Any profile read is enough here; the value and its small buffer go unused.
    GetProfileStringA("windows", "run", "", unused, sizeof unused);
    read = true;
}
} // namespace

HKEY RegistryOverride::activeScratch(HKEY root) {
    auto found = activeOverrides.find(root);
    return found == activeOverrides.end() ? nullptr : found->second;
}

RegistryOverride::RegistryOverride(HKEY root) : root_(root) {
    readWinIniMappingFirst(root);
    // The scratch area is kept in the other root: an override of HKEY_CURRENT_USER keeps its keys
    // under HKEY_LOCAL_MACHINE, and the reverse. That keeps them outside the root being
    // redirected.
    HKEY realParentRoot = root == HKEY_CURRENT_USER ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    // The real root, also when a test redirects it already.
    HKEY redirected = activeScratch(realParentRoot);
    // The other root's override is lifted only around this one create and put back straight after,
    // so that root stays redirected for its test.
    if (redirected)
        RegOverridePredefKey(realParentRoot, nullptr);
    LONG result = RegCreateKeyExA(realParentRoot, "Software\\VantrelTests", 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &parent_, nullptr);
    if (redirected)
        RegOverridePredefKey(realParentRoot, redirected);
    EXPECT_EQ(result, ERROR_SUCCESS) << "cannot create the registry scratch area";
    char name[64];
    snprintf(name, sizeof name, "%lu-%d", GetCurrentProcessId(), ++scratchCounter);
    scratchName_ = name;
    SHDeleteKeyA(parent_, name); // left over by a crashed run
    result = RegCreateKeyExA(parent_, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &scratch_,
                             nullptr);
    EXPECT_EQ(result, ERROR_SUCCESS) << "cannot create the registry scratch key";
    // From here on, every open under root lands in scratch_.
    result = RegOverridePredefKey(root, scratch_);
    EXPECT_EQ(result, ERROR_SUCCESS) << "RegOverridePredefKey failed";
    activeOverrides[root] = scratch_;
}

// Opens a scratch key by the name a RegistryOverride gave it, in the same other root. When the key
// is absent it returns null and records a test failure.
HKEY OpenSharedScratch(HKEY root, const std::string &scratchName) {
    HKEY realParentRoot = root == HKEY_CURRENT_USER ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    HKEY scratch = nullptr;
    std::string path = "Software\\VantrelTests\\" + scratchName;
    EXPECT_EQ(RegOpenKeyExA(realParentRoot, path.c_str(), 0, KEY_ALL_ACCESS, &scratch),
              ERROR_SUCCESS)
        << path;
    return scratch;
}

void ShareRegistryOverride(HKEY root, HKEY scratch) {
    // Wine is given its first profile read here as well, before the root is redirected.
    readWinIniMappingFirst(root);
    EXPECT_EQ(RegOverridePredefKey(root, scratch), ERROR_SUCCESS);
    activeOverrides[root] = scratch;
}

namespace {
// An access list with no entries denies everything; none at all allows all.
// The owner may always change it again.
LONG setAccessList(HKEY key, bool denyAll) {
    SECURITY_DESCRIPTOR descriptor;
    ACL empty;
    InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    InitializeAcl(&empty, sizeof empty, ACL_REVISION);
    // TRUE with a null list leaves the key open to all. The empty list grants nothing.
    SetSecurityDescriptorDacl(&descriptor, TRUE, denyAll ? &empty : nullptr, FALSE);
    return RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &descriptor);
}
} // namespace

void RegistryOverride::lockKey(const char *keyPath) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(root_, keyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(setAccessList(key, true), ERROR_SUCCESS);
    RegCloseKey(key);
    // The path is remembered because the destructor must grant access again before the scratch
    // tree can be deleted.
    locked_.push_back(keyPath);
}

RegistryOverride::~RegistryOverride() {
    // This ends the redirection outright, back to the real root rather than to any earlier
    // override, and drops it from the map.
    RegOverridePredefKey(root_, nullptr);
    activeOverrides.erase(root_);
    for (const std::string &path : locked_) {
        HKEY key;
        // Only WRITE_DAC is asked for: the right an owner keeps on a key whose list denies
        // everything.
        if (scratch_ && RegOpenKeyExA(scratch_, path.c_str(), 0, WRITE_DAC, &key) == ERROR_SUCCESS) {
            setAccessList(key, false);
            RegCloseKey(key);
        }
    }
    if (scratch_)
        RegCloseKey(scratch_);
    if (parent_) {
        // This removes the whole scratch tree, including the keys unlocked above.
        SHDeleteKeyA(parent_, scratchName_.c_str());
        RegCloseKey(parent_);
    }
}

void RegistryOverride::setBinary(const char *keyPath, const char *name, const void *data,
                                 DWORD size, DWORD type) {
    HKEY key;
    // ASSERT returns from this void helper when the key cannot be made, so nothing is written
    // through an unopened handle.
    ASSERT_EQ(RegCreateKeyExA(root_, keyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(key, name, 0, type, static_cast<const BYTE *>(data), size),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

void RegistryOverride::setString(const char *keyPath, const char *name, const char *text,
                                 DWORD type) {
    // The size counts the terminator, so "abc" is stored as 4 bytes.
    setBinary(keyPath, name, text, static_cast<DWORD>(strlen(text) + 1), type);
}

void RegistryOverride::setDword(const char *keyPath, const char *name, DWORD value) {
    setBinary(keyPath, name, &value, sizeof value, REG_DWORD);
}

bool RegistryOverride::keyExists(const char *keyPath) const {
    HKEY key;
    if (RegOpenKeyExA(root_, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

bool RegistryOverride::read(const char *keyPath, const char *name, std::string &data,
                            DWORD *type) const {
    HKEY key;
    if (RegOpenKeyExA(root_, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD size = 0;
    // The first query passes no buffer and only learns the size; a DWORD value gives 4.
    bool found = RegQueryValueExA(key, name, nullptr, type, nullptr, &size) == ERROR_SUCCESS;
    if (found) {
        data.assign(size, '\0');
        found = RegQueryValueExA(key, name, nullptr, type,
                                 reinterpret_cast<BYTE *>(&data[0]), &size) == ERROR_SUCCESS;
        // The size is trimmed to what the second query actually wrote.
        data.resize(size);
    }
    RegCloseKey(key);
    return found;
}

bool RegistryOverride::valueExists(const char *keyPath, const char *name) const {
    std::string ignored;
    return read(keyPath, name, ignored);
}

std::string RegistryOverride::readString(const char *keyPath, const char *name) const {
    std::string data;
    if (!read(keyPath, name, data))
        return "<missing>";
    // Stored string data ends in its terminator, and c_str() stops at the first NUL, so "abc\0"
    // reads as "abc".
    return std::string(data.c_str()); // up to the terminator
}

DWORD RegistryOverride::readDword(const char *keyPath, const char *name) const {
    std::string data;
    // This value comes back when the value is missing or is not exactly four bytes long, so a test
    // can tell that case from a stored 0.
    DWORD value = 0xDEADBEEF;
    if (read(keyPath, name, data) && data.size() == sizeof value)
        memcpy(&value, data.data(), sizeof value);
    return value;
}
