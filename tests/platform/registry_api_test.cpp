// The registry calls as the scanners and the change operations use them.
// When the system under the tests answers differently, these fail first and
// say which call changed, rather than a scanner test failing for no reason
// that shows.
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>
#include <windows.h>

#include "base/handles.h"
#include "support/registry_fixture.h"

namespace {

// A key of its own under a redirected HKEY_CURRENT_USER, with `values`
// (name and data) written in order.
class ScratchKey {
  public:
    ScratchKey() { EXPECT_EQ(key.create(HKEY_CURRENT_USER, "Platform"), ERROR_SUCCESS); }
    void setText(const std::string &name, const std::string &data) {
        ASSERT_EQ(RegSetValueExA(key, name.c_str(), 0, REG_SZ,
                                 reinterpret_cast<const BYTE *>(data.c_str()),
                                 DWORD(data.size() + 1)),
                  ERROR_SUCCESS);
    }
    void addSubkey(const std::string &name) {
        RegKey sub;
        ASSERT_EQ(sub.create(key, name.c_str()), ERROR_SUCCESS) << name;
    }

    RegistryOverride user{HKEY_CURRENT_USER};
    RegKey key;
};

// Primes a buffer with a known byte, so that a call that writes nothing shows.
template <size_t N> void prime(char (&buffer)[N]) {
    memset(buffer, '#', N);
}

TEST(RegistryValueEnumeration, TooSmallABufferGivesMoreDataAndTheNextIndexGoesOn) {
    // The scanners pass over a value whose name or data does not fit and go
    // on with the next index; the default value comes with an empty name.
    // The order is the system's own (Wine sorts by name, Windows keeps the
    // order of creation), so nothing may rely on it.
    ScratchKey scratch;
    scratch.setText("short", "a");
    scratch.setText("long data", std::string(300, 'x'));
    scratch.setText(std::string(300, 'n'), "b");
    scratch.setText("", "default");
    scratch.setText("last", "c");

    std::map<std::string, std::string> read; // name and data of each value that fit
    int tooLong = 0;
    for (DWORD index = 0;; ++index) {
        char name[260], data[260];
        prime(name);
        DWORD nameLength = sizeof name, size = sizeof data, type = 0;
        LONG result = RegEnumValueA(scratch.key, index, name, &nameLength, nullptr, &type,
                                    reinterpret_cast<BYTE *>(data), &size);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        ASSERT_LT(index, 10u) << "enumeration does not end";
        if (result == ERROR_MORE_DATA) {
            ++tooLong;
            continue;
        }
        ASSERT_EQ(result, ERROR_SUCCESS);
        EXPECT_EQ(nameLength, strlen(name)) << "the length leaves out the zero";
        EXPECT_EQ(type, DWORD(REG_SZ));
        read[std::string(name, nameLength)].assign(data, size);
    }
    EXPECT_EQ(tooLong, 2) << "data larger than the buffer, a name longer than the buffer";
    EXPECT_EQ(read, (std::map<std::string, std::string>{{"", std::string("default", 8)},
                                                        {"short", std::string("a", 2)},
                                                        {"last", std::string("c", 2)}}))
        << "with the zero of their data";
}

TEST(RegistryValueEnumeration, TheNameBufferNeedsRoomForTheZero) {
    ScratchKey scratch;
    scratch.setText("short", "a");
    char name[6];
    DWORD nameLength = 5; // "short" without room for the zero
    EXPECT_EQ(RegEnumValueA(scratch.key, 0, name, &nameLength, nullptr, nullptr, nullptr, nullptr),
              ERROR_MORE_DATA);
    nameLength = 6;
    ASSERT_EQ(RegEnumValueA(scratch.key, 0, name, &nameLength, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_STREQ(name, "short");
    EXPECT_EQ(nameLength, 5u);
}

TEST(RegistrySubkeyEnumeration, TheLengthCountsTheZeroAndDeletingIndexZeroMovesTheRestUp) {
    ScratchKey scratch;
    for (const char *name : {"Alpha", "Beta", "Gamma"})
        scratch.addSubkey(name);

    char name[6];
    DWORD length = 5; // "Alpha" without room for the zero
    EXPECT_EQ(RegEnumKeyExA(scratch.key, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_MORE_DATA);
    length = 6;
    ASSERT_EQ(RegEnumKeyExA(scratch.key, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_STREQ(name, "Alpha");
    EXPECT_EQ(length, 5u);
    length = 6;
    EXPECT_EQ(RegEnumKeyExA(scratch.key, 3, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);

    // The tree deletion by hand always takes the first subkey.
    std::vector<std::string> deleted;
    for (;;) {
        char first[260];
        DWORD firstLength = sizeof first;
        if (RegEnumKeyExA(scratch.key, 0, first, &firstLength, nullptr, nullptr, nullptr,
                          nullptr) != ERROR_SUCCESS)
            break;
        ASSERT_EQ(RegDeleteKeyA(scratch.key, first), ERROR_SUCCESS);
        deleted.push_back(first);
        ASSERT_LT(deleted.size(), 4u);
    }
    EXPECT_EQ(deleted, (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
}

TEST(RegistryKeyInformation, LongestNamesLeaveOutTheZeroAndDataIsNeverShort) {
    // The backup sizes its buffers from these figures.
    ScratchKey scratch;
    scratch.addSubkey("Sub");
    scratch.addSubkey("Longer Sub");
    scratch.setText("Value", std::string(99, 'd'));
    scratch.setText("V", "");
    DWORD subkeys = 0, longestSubkey = 0, values = 0, longestValueName = 0, longestData = 0;
    ASSERT_EQ(RegQueryInfoKeyA(scratch.key, nullptr, nullptr, nullptr, &subkeys, &longestSubkey,
                               nullptr, &values, &longestValueName, &longestData, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subkeys, 2u);
    EXPECT_EQ(longestSubkey, 10u);
    EXPECT_EQ(values, 2u);
    EXPECT_EQ(longestValueName, 5u);
    // At least the bytes RegEnumValueA gives (its zero included): Windows NT
    // and Wine count text data as stored, in UTF-16, which is more.
    EXPECT_GE(longestData, 100u);
}

TEST(RegistryKeyCreation, AVolatileKeyTakesNoLastingSubkey) {
    // The restore tests make a key that cannot be put back this way.
    ScratchKey scratch;
    RegKey child;
    HKEY opened = nullptr;
    ASSERT_EQ(RegCreateKeyExA(scratch.key, "Volatile", 0, nullptr, REG_OPTION_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &opened, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(opened);
    EXPECT_EQ(child.create(scratch.key, "Volatile\\Child"), ERROR_CHILD_MUST_BE_VOLATILE);
    EXPECT_FALSE(child);
}

} // namespace
