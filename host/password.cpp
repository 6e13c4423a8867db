// The system's screen-saver password components of the 95/98/Me family: the verifier that the
// close rule asks before the saver may close, and the password change of the password mode. The
// components are loaded by their full path in the system directory, never through the search
// path, which would include the current directory.
#include "host/password.h"

#include <cstring>

#include "host/saver_host.h"

namespace {
typedef DWORD(WINAPI* PwdChangePasswordProc)(LPCSTR provider, HWND parent, DWORD reserved1, DWORD reserved2);

HMODULE LoadSystemComponent(const char* fileName) {
    char path[MAX_PATH];
    UINT length = GetSystemDirectoryA(path, sizeof path);
    if (length == 0 || length + 1 + strlen(fileName) + 1 > sizeof path) return nullptr;
    path[length] = '\\';
    strcpy(path + length + 1, fileName);
    return LoadLibraryA(path);
}

// Entry points are looked up as the generic FARPROC and converted through a plain function
// pointer type, which every compiler accepts without a cast warning.
template <typename Proc>
Proc LookUp(HMODULE module, const char* name) {
    return reinterpret_cast<Proc>(reinterpret_cast<void (*)(void)>(GetProcAddress(module, name)));
}

bool PasswordProtectionOn(void) {
    HKEY desktop;
    if (RegOpenKeyA(HKEY_CURRENT_USER, "Control Panel\\Desktop", &desktop) != ERROR_SUCCESS) return false;
    // Zeroed first, so that a value shorter than four bytes reads as its bytes followed by zeros.
    BYTE value[4] = {0, 0, 0, 0};
    DWORD size = sizeof value;
    LSTATUS status = RegQueryValueExA(desktop, "ScreenSaveUsePassword", nullptr, nullptr, value, &size);
    RegCloseKey(desktop);
    if (status != ERROR_SUCCESS) return false;
    return (value[0] | value[1] << 8 | value[2] << 16 | (uint32_t)value[3] << 24) != 0;
}
}  // namespace

void LoadPasswordVerifier(void) {
    if (!PasswordProtectionOn()) return;
    saverHost.passwordLibrary = LoadSystemComponent("password.cpl");
    if (!saverHost.passwordLibrary) return;
    saverHost.verifyPassword = LookUp<VerifyScreenSavePwdProc>(saverHost.passwordLibrary, "VerifyScreenSavePwd");
    if (!saverHost.verifyPassword) UnloadPasswordVerifier();
}

void UnloadPasswordVerifier(void) {
    if (!saverHost.passwordLibrary) return;
    FreeLibrary(saverHost.passwordLibrary);
    saverHost.passwordLibrary = nullptr;
    saverHost.verifyPassword = nullptr;
}

void ChangeSaverPassword(HWND parent) {
    if (!saverHost.legacyPlatform) return;
    HMODULE mpr = LoadSystemComponent("mpr.dll");
    if (!mpr) return;
    PwdChangePasswordProc changePassword = LookUp<PwdChangePasswordProc>(mpr, "PwdChangePasswordA");
    if (changePassword) changePassword("SCRSAVE", parent, 0, 0);
    FreeLibrary(mpr);
}
