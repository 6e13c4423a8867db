// The bench's machine: its reset, the set-up of command line, screen, platform family,
// registry and faults, and the live counts of the layer's objects.
#include "platform/advapi32/advapi32_internal.h"
#include "platform/kernel32/kernel32_internal.h"
#include "platform/kernel32/resources_internal.h"
#include "platform/trace.h"
#include "platform/user32/user32_internal.h"
#include "testing/headless.h"
#include "testing/headless_backend.h"
#include "testing/headless_internal.h"
#include "testing/headless_sound.h"

#include <cstring>
#include <string>

namespace {
// Keeps the bench's own copy of the command line and of the version answer, and passes each change
// on to the kernel layer. HeadlessReset puts both back to their defaults, along with the display,
// input, sound, registry, faults and trace; a test then adjusts single settings through the
// setters. The registry helpers write below HKEY_CURRENT_USER, the typed ones by way of
// HeadlessSetRegistryValue.
std::string commandLine = "plivox";
DWORD platformId = VER_PLATFORM_WIN32_NT;
bool versionFails = false;
}  // namespace

void HeadlessSetCommandLine(const char* line) {
    // A null line counts as an empty one.
    commandLine = line ? line : "";
    KernelSetCommandLine(commandLine.c_str());
}

const std::string& HeadlessCommandLine(void) { return commandLine; }

void HeadlessReset(void) {
    PlatformUseBackend(&headlessDisplay, &headlessSound);
    UserReset();
    FaultsReset();
    HeadlessClockReset();
    HeadlessDisplayReset();
    HeadlessResetInput();
    HeadlessResetComponents();
    HeadlessSoundReset();
    HeadlessSetCommandLine("plivox");
    platformId = VER_PLATFORM_WIN32_NT;
    versionFails = false;
    // The flag means success, the inverse of versionFails, so true matches the false stored just
    // above.
    KernelSetVersion(true, platformId);
    RegistryStoreClear();
    KernelSetModuleResources(nullptr, 0);
    TraceEnable(true);
    // Cleared last, so that nothing recorded during the reset is left for the test to find.
    TraceClear();
}

void HeadlessSetScreenSize(int width, int height) { HeadlessDisplaySetScreen(width, height); }

void HeadlessSetPlatform(DWORD id) {
    platformId = id;
    // Sends the stored failure flag along, so a failure set earlier survives a change of platform
    // and the two setters work in either order.
    KernelSetVersion(!versionFails, platformId);
}

void HeadlessSetVersionQueryFails(bool fails) {
    versionFails = fails;
    KernelSetVersion(!versionFails, platformId);
}

void HeadlessSetRegistryKey(const char* subKey) { RegistryStoreAddKey(HKEY_CURRENT_USER, subKey); }

void HeadlessSetRegistryValue(const char* subKey, const char* name, DWORD type, const void* data, size_t size) {
    RegistryStoreSetValue(HKEY_CURRENT_USER, subKey, name, type, data, size);
}

void HeadlessSetRegistryDword(const char* subKey, const char* name, DWORD value) {
    HeadlessSetRegistryValue(subKey, name, REG_DWORD, &value, sizeof value);
}

void HeadlessSetRegistryString(const char* subKey, const char* name, const char* value) {
    const char* text = value ? value : "";
    // The size includes the terminating zero: "abc" is stored as 4 bytes, a null value as 1.
    HeadlessSetRegistryValue(subKey, name, REG_SZ, text, strlen(text) + 1);
}

int HeadlessOpenRegistryKeyCount(void) { return RegistryOpenKeyCount(); }

BOOL HeadlessScreenSaverRunning(void) { return UserScreenSaverRunning(); }

int HeadlessLiveWindowCount(void) { return UserLiveWindowCount(); }

int HeadlessLiveTimerCount(void) { return UserLiveTimerCount(); }
