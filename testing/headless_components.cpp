// The bench's stand-ins for the system's password components: "password.cpl" with
// VerifyScreenSavePwd, answered by the test, and "mpr.dll" with PwdChangePasswordA, recorded.
#include "platform/kernel32/kernel32_internal.h"
#include "platform/user32/user32_internal.h"
#include "testing/headless.h"
#include "testing/headless_internal.h"

namespace {
// Empty until a test installs one; VerifyScreenSavePwd then answers FALSE.
std::function<BOOL(HWND)> verifier;
std::vector<HWND> verifierCalls;
std::vector<HeadlessPasswordChange> passwordChanges;

// The call is recorded before the verifier runs, so it counts whatever the answer is, and also
// when no verifier is set.
BOOL WINAPI VerifyScreenSavePwd(HWND window) {
    verifierCalls.push_back(window);
    return verifier ? verifier(window) : FALSE;
}

// A null provider is recorded as an empty string, since std::string cannot be built from null. The
// answer is always 0, which is NO_ERROR.
DWORD WINAPI PwdChangePasswordA(LPCSTR provider, HWND parent, DWORD reserved1, DWORD reserved2) {
    passwordChanges.push_back(HeadlessPasswordChange{provider ? provider : "", parent, reserved1, reserved2});
    return 0;
}
}  // namespace

// Without the entry point the component is still added, but with an export count of 0, so a test
// can tell a missing function from a missing file.
void HeadlessInstallPasswordVerifier(std::function<BOOL(HWND)> verify, bool withEntryPoint) {
    verifier = std::move(verify);
    KernelExport entry{"VerifyScreenSavePwd", (FARPROC)(void*)VerifyScreenSavePwd};
    KernelAddComponent("password.cpl", &entry, withEntryPoint ? 1 : 0);
}

void HeadlessInstallPasswordChanger(bool withEntryPoint) {
    KernelExport entry{"PwdChangePasswordA", (FARPROC)(void*)PwdChangePasswordA};
    KernelAddComponent("mpr.dll", &entry, withEntryPoint ? 1 : 0);
}

std::vector<HWND> HeadlessVerifierCalls(void) { return verifierCalls; }

std::vector<HeadlessPasswordChange> HeadlessPasswordChanges(void) { return passwordChanges; }

// The deadline is fixed once, before the loop, so handling messages does not extend it. Any result
// other than USER_WAIT_MESSAGE ends the pumping.
void HeadlessPumpMessages(uint64_t durationMs) {
    uint64_t deadline = HeadlessClockNow() + durationMs;
    MSG msg;
    while (UserGetMessageBefore(&msg, nullptr, 0, 0, deadline) == USER_WAIT_MESSAGE) {
        if (msg.message == WM_QUIT) {
            // A modal loop hands the quit request on to the loop around it.
            UserPostQuit((int)msg.wParam);
            return;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

int HeadlessComponentLoadCount(const char* fileName) { return KernelComponentLoadCount(fileName); }

int HeadlessLoadedComponentCount(void) { return KernelLoadedComponentCount(); }

// Clears the recorded calls together with the components, so the next test starts with no verifier
// and empty records.
void HeadlessResetComponents(void) {
    verifier = nullptr;
    verifierCalls.clear();
    passwordChanges.clear();
    KernelClearComponents();
}
