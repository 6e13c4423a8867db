// The registry: RegOpenKeyA, RegQueryValueExA and RegCloseKey over values a test stores.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/backend/headless/headless.h"

namespace {
const char* const DESKTOP = "Control Panel\\Desktop";

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        HeadlessReset();
        HeadlessSetRegistryDword(DESKTOP, "Number", 0x01020304);
        HeadlessSetRegistryString(DESKTOP, "Text", "abc");
        const BYTE bytes[] = {9, 8, 7, 6, 5};
        HeadlessSetRegistryValue(DESKTOP, "Bytes", REG_BINARY, bytes, sizeof bytes);
        ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, DESKTOP, &key), ERROR_SUCCESS);
    }

    void TearDown() override {
        RegCloseKey(key);
        EXPECT_EQ(HeadlessOpenRegistryKeyCount(), 0);
    }

    HKEY key = nullptr;
};

TEST_F(RegistryTest, KeysOpenWithoutRegardToCaseAndMissingOnesFail) {
    struct Case {
        HKEY root;
        const char* subKey;
        LSTATUS expected;
    };
    const Case cases[] = {
        {HKEY_CURRENT_USER, "control panel\\DESKTOP", ERROR_SUCCESS},
        {HKEY_CURRENT_USER, "Control Panel", ERROR_SUCCESS},
        {HKEY_CURRENT_USER, "Control Panel\\Mouse", ERROR_FILE_NOT_FOUND},
        {HKEY_CURRENT_USER, "\\Control Panel\\Desktop", ERROR_FILE_NOT_FOUND},
        {HKEY_CURRENT_USER, "Control Panel\\\\Desktop", ERROR_FILE_NOT_FOUND},
        {HKEY_LOCAL_MACHINE, DESKTOP, ERROR_FILE_NOT_FOUND},
        {(HKEY)(uintptr_t)0x1234, DESKTOP, ERROR_INVALID_HANDLE},
    };
    for (const Case& entry : cases) {
        HKEY opened = (HKEY)(uintptr_t)1;
        EXPECT_EQ(RegOpenKeyA(entry.root, entry.subKey, &opened), entry.expected) << entry.subKey;
        if (entry.expected == ERROR_SUCCESS) {
            EXPECT_EQ(RegCloseKey(opened), ERROR_SUCCESS);
        } else {
            EXPECT_EQ(opened, nullptr) << entry.subKey;
        }
    }
    HKEY sub = nullptr;
    HKEY panel = nullptr;
    ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "Control Panel", &panel), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyA(panel, "Desktop", &sub), ERROR_SUCCESS) << "a sub-key of an open key";
    EXPECT_EQ(RegCloseKey(sub), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(panel), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(panel), ERROR_INVALID_HANDLE) << "a closed key is a bad key";
    EXPECT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, DESKTOP, nullptr), ERROR_INVALID_PARAMETER);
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
    HeadlessSetRegistryString(DESKTOP, "Long", "1234");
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

TEST(RegistryEmptyTest, AnEmptyRegistryHasNoDesktopKey) {
    HeadlessReset();
    HKEY key;
    EXPECT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, DESKTOP, &key), ERROR_FILE_NOT_FOUND);
    HeadlessSetRegistryKey(DESKTOP);
    ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, DESKTOP, &key), ERROR_SUCCESS);
    BYTE buffer[4];
    DWORD size = sizeof buffer;
    EXPECT_EQ(RegQueryValueExA(key, "ScreenSaveUsePassword", nullptr, nullptr, buffer, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}
}  // namespace
