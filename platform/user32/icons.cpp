// LoadIconA: the system's predefined icons when no instance is given, else an icon group of the
// executable's resources. An icon handle is a 32-bit value naming the predefined icon or the
// group member that suits the system's large icon size; loading the same icon again gives the
// same handle, as the platform shares loaded icons.
#include "platform/kernel32/resources_internal.h"
#include "platform/trace.h"
#include "platform/user32/user32_internal.h"

namespace {

// The predefined icons: IDI_APPLICATION (32512) to IDI_SHIELD (32518).
constexpr uintptr_t FIRST_SYSTEM_ICON = 32512;
constexpr uintptr_t LAST_SYSTEM_ICON = 32518;
constexpr uintptr_t SYSTEM_ICON_HANDLE_BASE = 0x00020000;    // plus the predefined icon's number
constexpr uintptr_t RESOURCE_ICON_HANDLE_BASE = 0x00030000;  // plus the chosen icon's number

constexpr int LARGE_ICON_SIZE = 32;
constexpr size_t GROUP_HEADER_BYTES = 6;  // reserved, type (1 for icons), count
constexpr size_t GROUP_ENTRY_BYTES = 14;  // width, height, colours, reserved, planes, bits, bytes, number

uint16_t ReadU16(const uint8_t* at) { return uint16_t(at[0] | at[1] << 8); }

// The icon of the group that fits the large icon size best: an exact match, else the first.
bool ChooseGroupIcon(const uint8_t* group, DWORD size, uint16_t* iconNumber) {
    if (size < GROUP_HEADER_BYTES || ReadU16(group) != 0 || ReadU16(group + 2) != 1) return false;
    const size_t count = ReadU16(group + 4);
    if (count == 0 || (size - GROUP_HEADER_BYTES) / GROUP_ENTRY_BYTES < count) return false;
    const uint8_t* chosen = group + GROUP_HEADER_BYTES;
    for (size_t i = 0; i < count; i++) {
        const uint8_t* entry = group + GROUP_HEADER_BYTES + i * GROUP_ENTRY_BYTES;
        if (entry[0] == LARGE_ICON_SIZE && entry[1] == LARGE_ICON_SIZE) {
            chosen = entry;
            break;
        }
    }
    *iconNumber = ReadU16(chosen + 12);
    return true;
}

}  // namespace

HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name) {
    TraceCall("LoadIconA(0x%x, %s)", (unsigned)(uintptr_t)instance, TraceName(name).c_str());
    if (!instance) {
        const uintptr_t number = (uintptr_t)name;
        if (IS_INTRESOURCE(name) && number >= FIRST_SYSTEM_ICON && number <= LAST_SYSTEM_ICON)
            return (HICON)(SYSTEM_ICON_HANDLE_BASE + number);
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    const uint8_t* group = nullptr;
    DWORD groupSize = 0;
    if (!KernelFindResourceBytes(instance, name, RT_GROUP_ICON, &group, &groupSize)) return nullptr;
    uint16_t iconNumber = 0;
    const uint8_t* icon = nullptr;
    DWORD iconSize = 0;
    if (!ChooseGroupIcon(group, groupSize, &iconNumber) ||
        !KernelFindResourceBytes(instance, MAKEINTRESOURCEA(iconNumber), RT_ICON, &icon, &iconSize) || iconSize == 0) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    return (HICON)(RESOURCE_ICON_HANDLE_BASE + iconNumber);
}
