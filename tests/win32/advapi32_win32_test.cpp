// advapi32 on both implementations, in Win32 calls only: RegOpenKeyA, RegQueryValueExA and
// RegCloseKey under the current user, over values that the set-up stores in a key of its own and
// the tear-down removes. Every test ends with as many open keys as it began with.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/win32/support/platform_under_test.h"

namespace {
const char* const TEST_ROOT = "Software\\Plivox tests";
const char* const VALUES = "Software\\Plivox tests\\Values";

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetPlatform();
        RemoveRegistryKey(TEST_ROOT);
        openAtStart = OpenRegistryKeyCount();
        const DWORD number = 0x01020304;
        StoreRegistryValue(VALUES, "Number", REG_DWORD, &number, sizeof number);
        StoreRegistryValue(VALUES, "Text", REG_SZ, "abc", 4);
        const BYTE bytes[] = {9, 8, 7, 6, 5};
        StoreRegistryValue(VALUES, "Bytes", REG_BINARY, bytes, sizeof bytes);
        ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, VALUES, &key), ERROR_SUCCESS);
    }

    void TearDown() override {
        EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
        if (CountsOpenRegistryKeys()) {
            EXPECT_EQ(OpenRegistryKeyCount(), openAtStart);
        }
        RemoveRegistryKey(TEST_ROOT);
    }

    HKEY key = nullptr;
    int openAtStart = 0;
};

TEST_F(RegistryTest, KeysOpenWithoutRegardToCaseAndMissingOnesFail) {
    struct Case {
        HKEY root;
        const char* subKey;
        LSTATUS expected;
    };
    // A leading backslash: RegCreateKeyExA documents ERROR_BAD_PATHNAME for it, and RegOpenKeyA
    // answers the same.
    const Case cases[] = {
        {HKEY_CURRENT_USER, "software\\PLIVOX TESTS\\values", ERROR_SUCCESS},
        {HKEY_CURRENT_USER, TEST_ROOT, ERROR_SUCCESS},
        {HKEY_CURRENT_USER, "Software\\Plivox tests\\Absent", ERROR_FILE_NOT_FOUND},
        {HKEY_CURRENT_USER, "Software\\Plivox tests\\Values\\Absent", ERROR_FILE_NOT_FOUND},
        {HKEY_CURRENT_USER, "\\Software\\Plivox tests", ERROR_BAD_PATHNAME},
        {HKEY_LOCAL_MACHINE, VALUES, ERROR_FILE_NOT_FOUND},
        {(HKEY)(uintptr_t)0x1234, VALUES, ERROR_INVALID_HANDLE},
    };
    for (const Case& entry : cases) {
        HKEY opened = nullptr;
        EXPECT_EQ(RegOpenKeyA(entry.root, entry.subKey, &opened), entry.expected) << entry.subKey;
        if (entry.expected == ERROR_SUCCESS) {
            EXPECT_EQ(RegCloseKey(opened), ERROR_SUCCESS) << entry.subKey;
        }
    }
    HKEY sub = nullptr;
    HKEY parent = nullptr;
    ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, TEST_ROOT, &parent), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyA(parent, "values", &sub), ERROR_SUCCESS) << "a sub-key of an open key";
    EXPECT_EQ(RegCloseKey(sub), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(parent), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(parent), ERROR_INVALID_HANDLE) << "a closed key is a bad key";
    // No sub-key, or an empty one, gives back the handle passed in.
    for (const char* none : {(const char*)nullptr, ""}) {
        HKEY same = nullptr;
        EXPECT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, none, &same), ERROR_SUCCESS);
        EXPECT_EQ(same, HKEY_CURRENT_USER);
    }
    EXPECT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, VALUES, nullptr), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryTest, ValuesComeBackTypedWithTheirSizes) {
    struct Case {
        const char* name;
        DWORD type;
        DWORD size;
        const char* bytes;
    };
    const Case cases[] = {
        {"number", REG_DWORD, 4, "\x04\x03\x02\x01"},
        {"TEXT", REG_SZ, 4, "abc"},
        {"Bytes", REG_BINARY, 5, "\x09\x08\x07\x06\x05"},
    };
    for (const Case& entry : cases) {
        BYTE buffer[16] = {};
        DWORD type = 0, size = sizeof buffer;
        ASSERT_EQ(RegQueryValueExA(key, entry.name, nullptr, &type, buffer, &size), ERROR_SUCCESS) << entry.name;
        EXPECT_EQ(type, entry.type) << entry.name;
        EXPECT_EQ(size, entry.size) << entry.name;
        EXPECT_EQ(memcmp(buffer, entry.bytes, entry.size), 0) << entry.name;
        // The size alone, without a buffer.
        size = 0;
        EXPECT_EQ(RegQueryValueExA(key, entry.name, nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
        EXPECT_EQ(size, entry.size);
    }
}

TEST_F(RegistryTest, TooSmallBufferGivesMoreDataAndTheNeededSize) {
    BYTE buffer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    DWORD size = sizeof buffer;
    EXPECT_EQ(RegQueryValueExA(key, "Bytes", nullptr, nullptr, buffer, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 5u);
    StoreRegistryValue(VALUES, "Long", REG_SZ, "1234", 5);
    size = sizeof buffer;
    EXPECT_EQ(RegQueryValueExA(key, "Long", nullptr, nullptr, buffer, &size), ERROR_MORE_DATA)
        << "four characters and their NUL do not fit in four bytes";
    EXPECT_EQ(size, 5u);
}

TEST_F(RegistryTest, MissingValuesAndBadArgumentsFail) {
    BYTE buffer[4];
    DWORD size = sizeof buffer, reserved = 0;
    EXPECT_EQ(RegQueryValueExA(key, "Absent", nullptr, nullptr, buffer, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegQueryValueExA(key, "Number", &reserved, nullptr, buffer, &size), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegQueryValueExA(key, "Number", nullptr, nullptr, buffer, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegQueryValueExA((HKEY)(uintptr_t)0x4321, "Number", nullptr, nullptr, buffer, &size),
              ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey((HKEY)(uintptr_t)0x4321), ERROR_INVALID_HANDLE);
}
}  // namespace
