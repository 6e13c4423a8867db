// The layer's registry where the headless bench shows what happened: failed opens that hold no
// key, the layer's answer to paths that the platform leaves undocumented, and an empty registry.
// The tests that speak only Win32 are in tests/win32/advapi32_win32_test.cpp.
#include <gtest/gtest.h>

#include "testing/headless.h"

namespace {
const char* const DESKTOP = "Control Panel\\Desktop";

// Empty path components name no key here (key names hold no backslash); the platform leaves
// them undocumented, and Wine 8 takes repeated and trailing backslashes as one.
TEST(RegistryTest, FailedOpensClearTheResultAndHoldNoKey) {
    HeadlessReset();
    HeadlessSetRegistryDword(DESKTOP, "Number", 1);
    struct Case {
        HKEY root;
        const char* subKey;
        LSTATUS expected;
    };
    const Case cases[] = {
        {HKEY_CURRENT_USER, "Control Panel\\Mouse", ERROR_FILE_NOT_FOUND},
        {HKEY_CURRENT_USER, "\\Control Panel\\Desktop", ERROR_BAD_PATHNAME},
        {HKEY_CURRENT_USER, "Control Panel\\\\Desktop", ERROR_FILE_NOT_FOUND},
        {HKEY_CURRENT_USER, "Control Panel\\Desktop\\", ERROR_FILE_NOT_FOUND},
        {HKEY_LOCAL_MACHINE, DESKTOP, ERROR_FILE_NOT_FOUND},
        {(HKEY)(uintptr_t)0x1234, DESKTOP, ERROR_INVALID_HANDLE},
    };
    for (const Case& entry : cases) {
        HKEY opened = (HKEY)(uintptr_t)1;
        EXPECT_EQ(RegOpenKeyA(entry.root, entry.subKey, &opened), entry.expected) << entry.subKey;
        EXPECT_EQ(opened, nullptr) << entry.subKey;
    }
    EXPECT_EQ(HeadlessOpenRegistryKeyCount(), 0);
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
    EXPECT_EQ(HeadlessOpenRegistryKeyCount(), 0);
}
}  // namespace
