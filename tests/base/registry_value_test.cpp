/*
 * Tests the registry value wrappers against the test's own HKEY_LOCAL_MACHINE. The constructor
 * reads the value or keeps the default and sets status. The destructor writes the value back,
 * creating the key if needed, unless noWriteBack is set. A DWORD read takes up to four raw bytes
 * of any type; a string read copes with long, unterminated and inner-nul data and keeps its type.
 * HiveAbbreviation names the five predefined hives.
 */
#include <gtest/gtest.h>

#include "base/registry_value.h"
#include "support/registry_fixture.h"

namespace {

const char Key[] = "Software\\Kestrova\\Vantrel";

class RegistryValueTest : public ::testing::Test {
  protected:
    RegistryOverride machine{HKEY_LOCAL_MACHINE};
};

TEST_F(RegistryValueTest, MissingDwordGetsItsDefaultAndIsCreatedOnRelease) {
    {
        // With no key yet, the status is RegKeyNotOpened and the value is the default 7; leaving
        // the scope writes 7 and creates the key.
        RegDwordValue schedule(HKEY_LOCAL_MACHINE, Key, "Schedule", 7);
        EXPECT_EQ(schedule.value, 7u);
        EXPECT_EQ(schedule.status, RegKeyNotOpened);
    }
    EXPECT_EQ(machine.readDword(Key, "Schedule"), 7u);
    {
        // The key now exists but the value does not, so the status is RegValueNotRead; the 9 set
        // afterwards is what gets written.
        RegDwordValue other(HKEY_LOCAL_MACHINE, Key, "Other", 3);
        EXPECT_EQ(other.status, RegValueNotRead);
        other.value = 9;
    }
    EXPECT_EQ(machine.readDword(Key, "Other"), 9u);
}

TEST_F(RegistryValueTest, NoWriteBackCreatesNothing) {
    {
        RegDwordValue number(HKEY_LOCAL_MACHINE, Key, "Schedule", 0);
        number.noWriteBack = true;
        RegStringValue text(HKEY_LOCAL_MACHINE, Key, "FirstRun", "x");
        text.noWriteBack = true;
    }
    EXPECT_FALSE(machine.keyExists(Key));
}

TEST_F(RegistryValueTest, DwordReadTakesUpToFourRawBytesOfAnyType) {
    machine.setString(Key, "Short", "abc");   // 4 bytes with the terminator
    machine.setString(Key, "Long", "abcd");   // 5 bytes: the read fails
    machine.setBinary(Key, "Two", "\x01\x02", 2);
    RegDwordValue shortText(HKEY_LOCAL_MACHINE, Key, "Short", 5);
    RegDwordValue longText(HKEY_LOCAL_MACHINE, Key, "Long", 5);
    RegDwordValue two(HKEY_LOCAL_MACHINE, Key, "Two", 5);
    shortText.noWriteBack = longText.noWriteBack = two.noWriteBack = true;
    // "abc" with its terminator is the bytes 61 62 63 00, which read little-endian as 0x00636261.
    // The two bytes 01 02 give 0x0201 with the upper bytes zero, and the five-byte "abcd" leaves
    // the default 5.
    EXPECT_EQ(shortText.value, 0x00636261u);
    EXPECT_EQ(longText.value, 5u);
    EXPECT_EQ(longText.status, RegValueNotRead);
    EXPECT_EQ(two.value, 0x0201u);
}

TEST_F(RegistryValueTest, StringKeepsItsTypeOnWriteBack) {
    machine.setString(Key, "Path", "%WINDIR%\\x", REG_EXPAND_SZ);
    {
        RegStringValue path(HKEY_LOCAL_MACHINE, Key, "Path", "");
        EXPECT_EQ(path.value, "%WINDIR%\\x");
        EXPECT_EQ(path.type, (DWORD)REG_EXPAND_SZ);
        path.value = "%TEMP%";
    }
    std::string data;
    DWORD type = 0;
    ASSERT_TRUE(machine.read(Key, "Path", data, &type));
    EXPECT_EQ(type, (DWORD)REG_EXPAND_SZ);
    EXPECT_EQ(data, std::string("%TEMP%", 7)) << "written with its terminator";
}

TEST_F(RegistryValueTest, StringReadsLongAndUnterminatedData) {
    // 100000 characters is far past any small fixed buffer. Three bytes without a terminator still
    // read as "abc", and the inner nul cuts "ab\0cd" to "ab".
    std::string big(100000, 'y');
    machine.setString(Key, "Big", big.c_str());
    machine.setBinary(Key, "Bare", "abc", 3, REG_SZ);
    machine.setBinary(Key, "Inner", "ab\0cd", 5, REG_SZ);
    RegStringValue bigValue(HKEY_LOCAL_MACHINE, Key, "Big", "");
    RegStringValue bare(HKEY_LOCAL_MACHINE, Key, "Bare", "");
    RegStringValue inner(HKEY_LOCAL_MACHINE, Key, "Inner", "");
    RegStringValue missing(HKEY_LOCAL_MACHINE, Key, "Missing", "fallback");
    bigValue.noWriteBack = bare.noWriteBack = inner.noWriteBack = missing.noWriteBack = true;
    EXPECT_EQ(bigValue.value, big);
    EXPECT_EQ(bare.value, "abc");
    EXPECT_EQ(inner.value, "ab");
    EXPECT_EQ(missing.value, "fallback");
    EXPECT_EQ(missing.status, RegValueNotRead);
}

TEST(HiveAbbreviation, NamesTheFivePredefinedHives) {
    struct {
        HKEY hive;
        const char *name;
    } hives[] = {{HKEY_CLASSES_ROOT, "HKCR"}, {HKEY_CURRENT_USER, "HKCU"},
                 {HKEY_LOCAL_MACHINE, "HKLM"}, {HKEY_USERS, "HKU"},
                 {HKEY_CURRENT_CONFIG, "HKCC"}};
    for (auto &h : hives) {
        // Five bytes hold the longest name: four letters plus the terminator.
        char buffer[5] = "";
        EXPECT_TRUE(HiveAbbreviation(h.hive, buffer));
        EXPECT_STREQ(buffer, h.name);
    }
    char buffer[5] = "";
    // HKEY_PERFORMANCE_DATA is not one of the five, so the call returns false and leaves the
    // buffer untouched.
    EXPECT_FALSE(HiveAbbreviation(HKEY_PERFORMANCE_DATA, buffer));
    EXPECT_STREQ(buffer, "") << "the caller's buffer stays as it was";
}

} // namespace
