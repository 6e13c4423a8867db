// The layer's system components (LoadLibraryA, GetProcAddress, FreeLibrary), the system
// directory and the process heap.
#include <gtest/gtest.h>

#include <string>

#include "testing/headless.h"

namespace {
// Each test starts with both components present: the verifier supplies password.cpl and answers
// TRUE, the changer supplies mpr.dll. HeadlessReset must run first, because after a reset
// password.cpl no longer loads until it is installed again.
class LibrariesTest : public ::testing::Test {
protected:
    void SetUp() override {
        HeadlessReset();
        HeadlessInstallPasswordVerifier([](HWND) { return TRUE; });
        HeadlessInstallPasswordChanger();
    }
};

TEST_F(LibrariesTest, NamesResolveByBareNameOrSystemPathOnly) {
    struct Case {
        const char* name;
        bool loads;
    };
    // Matching is on the text of the name, ignoring case: the ".." row leads to a component that
    // exists, yet it is refused. "password" fails because a name without an extension gets ".dll",
    // and password.dll is not a component.
    const Case cases[] = {
        {"password.cpl", true},
        {"PASSWORD.CPL", true},
        {"C:\\WINDOWS\\SYSTEM\\password.cpl", true},
        {"c:\\windows\\system\\Password.cpl", true},
        {"mpr", true},  // ".dll" is implied
        {"mpr.dll", true},
        {"C:\\Temp\\password.cpl", false},
        {".\\password.cpl", false},
        {"C:\\WINDOWS\\SYSTEM\\..\\password.cpl", false},
        {"password", false},
        {"kernel32.dll", false},
        {"", false},
    };
    for (const Case& entry : cases) {
        // Cleared for every row, so an error left by an earlier failed load cannot satisfy the
        // check below.
        SetLastError(0);
        HMODULE module = LoadLibraryA(entry.name);
        EXPECT_EQ(module != nullptr, entry.loads) << entry.name;
        if (module) {
            // One free per successful load is what lets the final count of loaded components be
            // zero.
            EXPECT_TRUE(FreeLibrary(module)) << entry.name;
        } else {
            EXPECT_EQ(GetLastError(), (DWORD)ERROR_MOD_NOT_FOUND) << entry.name;
        }
    }
    EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
    EXPECT_EQ(HeadlessLoadedComponentCount(), 0);
}

TEST_F(LibrariesTest, LoadCountsUnloadAtTheLastReference) {
    HMODULE first = LoadLibraryA("password.cpl");
    // Another spelling of the same component adds a reference instead of a second module, so the
    // count goes 1, 2, then 1 and 0 with the two frees below.
    HMODULE second = LoadLibraryA("C:\\WINDOWS\\SYSTEM\\PASSWORD.CPL");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(HeadlessComponentLoadCount("password.cpl"), 2);
    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_NE(GetProcAddress(first, "VerifyScreenSavePwd"), nullptr) << "still loaded once";
    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_EQ(HeadlessComponentLoadCount("password.cpl"), 0);
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(first, "VerifyScreenSavePwd"), nullptr) << "an unloaded module has no entry points";
    EXPECT_FALSE(FreeLibrary(first));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
    EXPECT_FALSE(FreeLibrary(nullptr));
}

TEST_F(LibrariesTest, EntryPointsAreFoundByExactName) {
    HMODULE password = LoadLibraryA("password.cpl");
    HMODULE mpr = LoadLibraryA("mpr.dll");
    typedef BOOL(WINAPI * Verify)(HWND);
    typedef DWORD(WINAPI * Change)(LPCSTR, HWND, DWORD, DWORD);
    // The cast passes through void* because GetProcAddress returns a generic function pointer
    // whose signature differs from the real one.
    Verify verify = (Verify)(void*)GetProcAddress(password, "VerifyScreenSavePwd");
    Change change = (Change)(void*)GetProcAddress(mpr, "PwdChangePasswordA");
    ASSERT_TRUE(verify && change);
    // A made-up handle is enough, since the test only checks that the same value reaches the
    // verifier and the changer.
    HWND window = (HWND)(uintptr_t)0x1230;
    EXPECT_EQ(verify(window), TRUE);
    EXPECT_EQ(HeadlessVerifierCalls(), std::vector<HWND>{window});
    EXPECT_EQ(change("SCRSAVE", window, 0, 0), 0u);
    ASSERT_EQ(HeadlessPasswordChanges().size(), 1u);
    EXPECT_EQ(HeadlessPasswordChanges()[0].provider, "SCRSAVE");
    EXPECT_EQ(HeadlessPasswordChanges()[0].parent, window);

    // Every entry fails against password.cpl: wrong case, a name that belongs to mpr.dll, empty,
    // null, and ordinal 1, which is a small integer in a pointer and must not be read as a string.
    const char* missing[] = {"verifyscreensavepwd", "PwdChangePasswordA", "", nullptr, MAKEINTRESOURCEA(1)};
    for (const char* name : missing) {
        SetLastError(0);
        EXPECT_EQ(GetProcAddress(password, name), nullptr);
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_PROC_NOT_FOUND);
    }
    EXPECT_EQ(GetProcAddress((HMODULE)(uintptr_t)0x00400000, "VerifyScreenSavePwd"), nullptr);
    FreeLibrary(password);
    FreeLibrary(mpr);
}

// This test uses no fixture, so nothing is installed until it does so itself.
TEST(LibrariesStrippedTest, ComponentsCanBeAbsentOrLackTheirEntryPoint) {
    HeadlessReset();
    EXPECT_EQ(LoadLibraryA("password.cpl"), nullptr);
    // With false as the second argument the component still loads but lacks VerifyScreenSavePwd.
    HeadlessInstallPasswordVerifier([](HWND) { return TRUE; }, false);
    HMODULE module = LoadLibraryA("password.cpl");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(GetProcAddress(module, "VerifyScreenSavePwd"), nullptr);
    EXPECT_TRUE(FreeLibrary(module));
}

// The layer's system components live in the system directory of the 95/98/Me family; a buffer
// too small for it is left as it was. Its lengths are in tests/win32/kernel32_win32_test.cpp.
TEST(SystemDirectoryTest, IsTheOneOfThe95FamilyAndLeavesSmallBuffersAlone) {
    char buffer[MAX_PATH];
    GetSystemDirectoryA(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "C:\\WINDOWS\\SYSTEM");
    // The path has 17 characters and needs 18 bytes with its terminator, so 4 bytes cannot hold
    // it.
    char small[4] = "xyz";
    GetSystemDirectoryA(small, sizeof small);
    EXPECT_STREQ(small, "xyz");
}

TEST(HeapTest, BlocksAreCountedZeroedAndFaultsInjected) {
    HeadlessReset();
    HANDLE heap = GetProcessHeap();
    unsigned char* zeroed = (unsigned char*)HeapAlloc(heap, HEAP_ZERO_MEMORY, 64);
    // A request for zero bytes still yields a block that counts as live and has to be freed.
    void* plain = HeapAlloc(heap, 0, 0);
    ASSERT_TRUE(zeroed && plain);
    for (int i = 0; i < 64; i++) ASSERT_EQ(zeroed[i], 0);
    EXPECT_EQ(HeadlessLiveHeapBlockCount(), 2);

    // The failures are used up by the next two calls, so the third allocation succeeds.
    FailNextHeapAllocations(2);
    EXPECT_EQ(HeapAlloc(heap, 0, 8), nullptr);
    EXPECT_EQ(HeapAlloc(heap, 0, 8), nullptr);
    void* third = HeapAlloc(heap, 0, 8);
    EXPECT_NE(third, nullptr);
    // Only the exact size fails: 100 is refused while 101 is served.
    FailHeapAllocationsOfSize(100);
    EXPECT_EQ(HeapAlloc(heap, 0, 100), nullptr);
    void* other = HeapAlloc(heap, 0, 101);
    EXPECT_NE(other, nullptr);
    EXPECT_EQ(HeapAlloc((HANDLE)(uintptr_t)0x999, 0, 8), nullptr);

    int local = 0;
    EXPECT_FALSE(HeapFree(heap, 0, &local)) << "a block the heap never gave";
    EXPECT_TRUE(HeapFree(heap, 0, zeroed));
    EXPECT_FALSE(HeapFree(heap, 0, zeroed)) << "a block freed twice";
    EXPECT_TRUE(HeapFree(heap, 0, nullptr));
    // Four blocks were handed out and zeroed is already freed, so these three bring the count to
    // 0; refused allocations and frees must not have changed it.
    for (void* block : {plain, third, other}) EXPECT_TRUE(HeapFree(heap, 0, block));
    EXPECT_EQ(HeadlessLiveHeapBlockCount(), 0);
}
}  // namespace
