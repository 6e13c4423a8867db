// kernel32 on both implementations, in Win32 calls only: the resource functions on the real
// embedded resources (names without regard to case, the platform's errors, the dialog template,
// the string table, the version block, the icon group and LoadIconA), the version query, the
// system directory and the heap.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "resources/resource_ids.h"
#include "tests/win32/support/platform_under_test.h"
#include "tests/win32/support/resource_bytes.h"

namespace {

uint16_t U16(const uint8_t* at) { return uint16_t(at[0] | at[1] << 8); }
uint32_t U32(const uint8_t* at) { return U16(at) | uint32_t(U16(at + 2)) << 16; }

// Reads a NUL-terminated UTF-16 string at *at as ASCII and moves past it.
std::string ReadWide(const uint8_t*& at) {
    std::string text;
    for (; U16(at); at += 2) text.push_back(char(U16(at)));
    at += 2;
    return text;
}

const uint8_t* AlignTo4(const uint8_t* base, const uint8_t* at) { return base + ((at - base + 3) & ~3); }

class Resources : public ::testing::Test {};

TEST_F(Resources, NamesMatchWithoutRegardToCase) {
    struct Case {
        const char* name;
        LPCSTR type;
        size_t size;
    };
    const Case cases[] = {
        {"ballblu", RT_BITMAP, 2624}, {"ballgrn", RT_BITMAP, 2624}, {"ballmag", RT_BITMAP, 2624},
        {"ballora", RT_BITMAP, 2624}, {"mask", RT_BITMAP, 2624},    {"BallBlu", RT_BITMAP, 2624},
        {"ballsound", "WAVE", 2436},  {"BALLSOUND", "wave", 2436},  {"ballsound", "Wave", 2436},
    };
    for (const Case& c : cases) {
        const Bytes bytes = ResourceBytes(c.name, c.type);
        EXPECT_EQ(bytes.size(), c.size) << c.name;
        if (c.type == RT_BITMAP && bytes.size() == 2624) {
            // The device-independent bitmap without a file header: 40-byte header, 38 x 39, 8 bits.
            EXPECT_EQ(U32(&bytes[0]), 40u) << c.name;
            EXPECT_EQ(U32(&bytes[4]), 38u) << c.name;
            EXPECT_EQ(U32(&bytes[8]), 39u) << c.name;
            EXPECT_EQ(U16(&bytes[14]), 8) << c.name;
            EXPECT_EQ(U32(&bytes[20]), 1560u) << c.name;
        }
    }
    const Bytes sound = ResourceBytes("ballsound", "WAVE");
    ASSERT_EQ(sound.size(), 2436u);
    EXPECT_EQ(std::memcmp(sound.data(), "RIFF", 4), 0);
    EXPECT_EQ(std::memcmp(sound.data() + 8, "WAVEfmt ", 8), 0);
}

TEST_F(Resources, LookupFailuresSetThePlatformsErrors) {
    HMODULE module = GetModuleHandleA(nullptr);
    struct Case {
        HMODULE module;
        LPCSTR name;
        LPCSTR type;
        DWORD error;
    };
    const Case cases[] = {
        {module, "ballsound", RT_BITMAP, ERROR_RESOURCE_NAME_NOT_FOUND},
        {module, "ballsound", RT_RCDATA, ERROR_RESOURCE_TYPE_NOT_FOUND},
        {module, "ballsound", "SOUND", ERROR_RESOURCE_TYPE_NOT_FOUND},
        {module, "ballblu", "WAVE", ERROR_RESOURCE_NAME_NOT_FOUND},
        {module, "ballblu2", RT_BITMAP, ERROR_RESOURCE_NAME_NOT_FOUND},
        {module, "ballbl", RT_BITMAP, ERROR_RESOURCE_NAME_NOT_FOUND},
        {module, MAKEINTRESOURCEA(2004), RT_DIALOG, ERROR_RESOURCE_NAME_NOT_FOUND},
        {module, "2003", RT_DIALOG, ERROR_RESOURCE_NAME_NOT_FOUND},
        {module, "#", RT_DIALOG, ERROR_RESOURCE_NAME_NOT_FOUND},
        {module, "#67539", RT_DIALOG, 0},  // 2003 + 65536
        {module, nullptr, RT_DIALOG, ERROR_RESOURCE_NAME_NOT_FOUND},
        {module, "ballblu", nullptr, ERROR_RESOURCE_TYPE_NOT_FOUND},
        {(HMODULE)(uintptr_t)0x10000000, "ballblu", RT_BITMAP, 0},
    };
    // Error 0 above: the documentation names no error, and the implementations differ (Wine
    // 8: ERROR_INVALID_PARAMETER for the number too large, ERROR_RESOURCE_DATA_NOT_FOUND for a
    // handle that is no module; the layer: ERROR_RESOURCE_NAME_NOT_FOUND, ERROR_INVALID_HANDLE).
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_EQ(FindResourceA(c.module, c.name, c.type), nullptr) << (IS_INTRESOURCE(c.name) ? "#" : c.name);
        if (c.error) {
            EXPECT_EQ(GetLastError(), c.error) << (IS_INTRESOURCE(c.name) ? "#" : c.name);
        } else {
            EXPECT_NE(GetLastError(), 0u) << (IS_INTRESOURCE(c.name) ? "#" : c.name);
        }
    }
    // A module of NULL and the "#number" form reach the same resource as the number.
    EXPECT_NE(FindResourceA(nullptr, "#2003", RT_DIALOG), nullptr);
    EXPECT_NE(FindResourceA(nullptr, MAKEINTRESOURCEA(2003), "#5"), nullptr);
}

// "If the first character of the string is a pound sign (#), the remaining characters represent a
// decimal number that specifies the integer identifier": digits followed by more is no number.
TEST_F(Resources, APoundSignNameIsADecimalNumberAndNothingElse) {
    if (OnWine()) GTEST_SKIP() << "Wine 8 reads \"#2003x\" as 2003, ignoring what follows the digits";
    SetLastError(0);
    EXPECT_EQ(FindResourceA(GetModuleHandleA(nullptr), "#2003x", RT_DIALOG), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_NAME_NOT_FOUND);
    EXPECT_NE(FindResourceA(GetModuleHandleA(nullptr), "#2003", RT_DIALOG), nullptr);
}

TEST_F(Resources, DialogTemplate) {
    const Bytes dialog = ResourceBytes(MAKEINTRESOURCEA(CONFIGURE_DIALOG_ID), RT_DIALOG);
    ASSERT_EQ(dialog.size(), 170u);
    const uint8_t* base = dialog.data();
    EXPECT_EQ(U32(base), 0x80C80040u);  // style
    EXPECT_EQ(U32(base + 4), 0u);       // extended style
    EXPECT_EQ(U16(base + 8), 2);        // controls
    const uint16_t frame[] = {0, 0, 133, 138};
    for (int i = 0; i < 4; i++) EXPECT_EQ(U16(base + 10 + 2 * i), frame[i]);
    const uint8_t* at = base + 18;
    EXPECT_EQ(U16(at), 0);  // no menu
    EXPECT_EQ(U16(at + 2), 0);  // the dialog class
    at += 4;
    EXPECT_EQ(ReadWide(at), "Plivox Screensaver Setup");
    EXPECT_EQ(U16(at), 8);
    at += 2;
    EXPECT_EQ(ReadWide(at), "MS Shell Dlg");
    struct Control {
        uint16_t id, x, y;
        const char* text;
    };
    const Control controls[] = {{1, 13, 118, "OK"}, {2, 89, 118, "Cancel"}};
    for (const Control& control : controls) {
        at = AlignTo4(base, at);
        EXPECT_EQ(U32(at), 0x50010000u) << control.text;
        EXPECT_EQ(U32(at + 4), 0u);
        const uint16_t place[] = {control.x, control.y, 32, 14, control.id};
        for (int i = 0; i < 5; i++) EXPECT_EQ(U16(at + 8 + 2 * i), place[i]) << control.text;
        EXPECT_EQ(U16(at + 18), 0xFFFF);
        EXPECT_EQ(U16(at + 20), 0x0080) << "the predefined button class";
        at += 22;
        EXPECT_EQ(ReadWide(at), control.text);
        EXPECT_EQ(U16(at), 0) << "no creation data";
        at += 2;
    }
    EXPECT_EQ(at, base + dialog.size());
}

TEST_F(Resources, StringOneIsTheSaversName) {
    // Strings 0 to 15 form block 1: each a length and that many UTF-16 units.
    const Bytes block = ResourceBytes(MAKEINTRESOURCEA(1), RT_STRING);
    ASSERT_FALSE(block.empty());
    const uint8_t* at = block.data();
    const uint8_t* end = at + block.size();
    for (int id = 0; id < 16; id++) {
        ASSERT_LE(at + 2, end);
        const uint16_t length = U16(at);
        at += 2;
        ASSERT_LE(at + 2 * length, end);
        std::string text;
        for (int i = 0; i < length; i++) text.push_back(char(U16(at + 2 * i)));
        at += 2 * length;
        EXPECT_EQ(text, id == DESCRIPTION_STRING_ID ? "Plivox" : "") << id;
    }
}

// One node of a version block: length, value length, type, key, value, children.
struct VersionNode {
    std::string key;
    const uint8_t* value;
    uint16_t valueLength;
    uint16_t type;  // 1: text, value length in UTF-16 units
    std::vector<VersionNode> children;
};

VersionNode ReadVersionNode(const uint8_t* base, const uint8_t* at) {
    VersionNode node;
    const uint8_t* end = at + U16(at);
    node.valueLength = U16(at + 2);
    node.type = U16(at + 4);
    const uint8_t* cursor = at + 6;
    node.key = ReadWide(cursor);
    node.value = AlignTo4(base, cursor);
    cursor = AlignTo4(base, node.value + node.valueLength * (node.type == 1 ? 2 : 1));
    while (cursor < end) {
        node.children.push_back(ReadVersionNode(base, cursor));
        cursor = AlignTo4(base, cursor + U16(cursor));
    }
    return node;
}

TEST_F(Resources, VersionBlock) {
    const Bytes version = ResourceBytes(MAKEINTRESOURCEA(1), RT_VERSION);
    ASSERT_GT(version.size(), 92u);
    const VersionNode root = ReadVersionNode(version.data(), version.data());
    EXPECT_EQ(root.key, "VS_VERSION_INFO");
    ASSERT_EQ(root.valueLength, 52);
    // The fixed part: signature, structure version, file and product version 1.0.0.0, flags mask,
    // flags, operating system, file type, subtype and date.
    const uint32_t fixed[] = {0xFEEF04BD, 0x00010000, 0x00010000, 0, 0x00010000, 0, 0, 0, 0x00040004, 1, 0, 0, 0};
    for (int i = 0; i < 13; i++) EXPECT_EQ(U32(root.value + 4 * i), fixed[i]) << "field " << i;
    ASSERT_EQ(root.children.size(), 2u);
    const VersionNode& strings = root.children[0];
    EXPECT_EQ(strings.key, "StringFileInfo");
    ASSERT_EQ(strings.children.size(), 1u);
    const VersionNode& table = strings.children[0];
    EXPECT_EQ(table.key, "040904E4");
    const char* keys[] = {"CompanyName", "FileDescription", "FileVersion", "InternalName", "LegalCopyright",
                          "OriginalFilename"};
    const char* values[] = {nullptr, "Plivox", "1.0", "Plivox", nullptr, "PLIVOX.SCR"};
    ASSERT_EQ(table.children.size(), 6u);
    for (int i = 0; i < 6; i++) {
        const VersionNode& entry = table.children[size_t(i)];
        EXPECT_EQ(entry.key, keys[i]);
        const uint8_t* text = entry.value;
        const std::string value = ReadWide(text);
        if (values[i]) {
            EXPECT_EQ(value, values[i]) << keys[i];
        } else {
            EXPECT_FALSE(value.empty()) << keys[i];
        }
    }
    const VersionNode& variables = root.children[1];
    EXPECT_EQ(variables.key, "VarFileInfo");
    ASSERT_EQ(variables.children.size(), 1u);
    EXPECT_EQ(variables.children[0].key, "Translation");
    ASSERT_EQ(variables.children[0].valueLength, 4);
    EXPECT_EQ(U16(variables.children[0].value), 0x0409);
    EXPECT_EQ(U16(variables.children[0].value + 2), 1252);
}

TEST_F(Resources, IconGroupListsBothIcons) {
    const Bytes group = ResourceBytes(MAKEINTRESOURCEA(SAVER_ICON_ID), RT_GROUP_ICON);
    ASSERT_EQ(group.size(), 6u + 2 * 14);
    EXPECT_EQ(U16(&group[0]), 0);
    EXPECT_EQ(U16(&group[2]), 1);
    ASSERT_EQ(U16(&group[4]), 2);
    struct Icon {
        uint8_t size;
        uint32_t bytes;
        uint16_t number;
    };
    const Icon icons[] = {{32, 744, 1}, {16, 296, 2}};
    for (int i = 0; i < 2; i++) {
        const uint8_t* entry = &group[6 + 14 * size_t(i)];
        EXPECT_EQ(entry[0], icons[i].size);
        EXPECT_EQ(entry[1], icons[i].size);
        EXPECT_EQ(entry[2], 16);  // colours
        EXPECT_EQ(U16(entry + 4), 1);  // planes
        EXPECT_EQ(U16(entry + 6), 4);  // bits per pixel
        EXPECT_EQ(U32(entry + 8), icons[i].bytes);
        EXPECT_EQ(U16(entry + 12), icons[i].number);
        const Bytes icon = ResourceBytes(MAKEINTRESOURCEA(icons[i].number), RT_ICON);
        ASSERT_EQ(icon.size(), icons[i].bytes);
        EXPECT_EQ(U32(&icon[4]), icons[i].size);
        EXPECT_EQ(U32(&icon[8]), 2u * icons[i].size);  // colour image and mask
    }
}

// LoadIconA: the icon group by number or "#number" from the module, the system's icons with no
// module; "LoadIcon loads the icon resource only if it has not been loaded; otherwise, it
// retrieves a handle to the existing resource".
TEST_F(Resources, LoadIconAFindsIconGroupsOnceAndTheSystemsIcons) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    HICON saverIcon = LoadIconA(instance, MAKEINTRESOURCEA(SAVER_ICON_ID));
    ASSERT_NE(saverIcon, nullptr);
    EXPECT_EQ(LoadIconA(instance, MAKEINTRESOURCEA(SAVER_ICON_ID)), saverIcon);
    EXPECT_EQ(LoadIconA(instance, "#100"), saverIcon);
    HICON applicationIcon = LoadIconA(nullptr, IDI_APPLICATION);
    EXPECT_NE(applicationIcon, nullptr);
    EXPECT_NE(applicationIcon, saverIcon);
    // The errors are the ones FindResourceA gives (the documentation names none); Wine 8 gives
    // others.
    struct Case {
        const char* what;
        HINSTANCE instance;
        LPCSTR name;
        DWORD error;
        DWORD wineError;
    };
    const Case failures[] = {
        {"no such group", instance, MAKEINTRESOURCEA(101), ERROR_RESOURCE_NAME_NOT_FOUND,
         ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"a system icon from the module", instance, IDI_APPLICATION, ERROR_RESOURCE_NAME_NOT_FOUND,
         ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"an icon, not a group", instance, MAKEINTRESOURCEA(1), ERROR_RESOURCE_NAME_NOT_FOUND,
         ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"the module's group as a system icon", nullptr, MAKEINTRESOURCEA(SAVER_ICON_ID),
         ERROR_RESOURCE_NAME_NOT_FOUND, ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"a system icon by a name", nullptr, "application", ERROR_RESOURCE_NAME_NOT_FOUND,
         ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"no module", (HINSTANCE)(uintptr_t)0x10000000, MAKEINTRESOURCEA(SAVER_ICON_ID), ERROR_INVALID_HANDLE,
         ERROR_RESOURCE_DATA_NOT_FOUND},
    };
    for (const Case& c : failures) {
        SetLastError(0);
        EXPECT_EQ(LoadIconA(c.instance, c.name), nullptr) << c.what;
        EXPECT_EQ(GetLastError(), OnWine() ? c.wineError : c.error) << c.what;
    }
}

// GetVersionExA takes an OSVERSIONINFOA (148 bytes) or an OSVERSIONINFOEXA (156 bytes), its size
// given in the record; any other size fails.
TEST(Kernel32Test, VersionQueryReportsTheNtFamilyForEitherRecordSize) {
    for (DWORD size : {148u, 156u}) {
        SCOPED_TRACE(size);
        uint8_t record[156];
        memset(record, 0xEE, sizeof record);
        OSVERSIONINFOA* info = (OSVERSIONINFOA*)record;
        info->dwOSVersionInfoSize = size;
        ASSERT_TRUE(GetVersionExA(info));
        EXPECT_EQ(info->dwOSVersionInfoSize, size);
        EXPECT_EQ(info->dwPlatformId, (DWORD)VER_PLATFORM_WIN32_NT);
        EXPECT_GE(info->dwMajorVersion, 4u);
    }
    OSVERSIONINFOA info;
    memset(&info, 0, sizeof info);
    info.dwOSVersionInfoSize = 100;
    EXPECT_FALSE(GetVersionExA(&info));
}

// GetSystemDirectoryA: the length without the NUL when the path fits, else the size needed with
// it; "This path does not end with a backslash unless the system directory is the root".
TEST(Kernel32Test, SystemDirectoryComesWithItsLengthOrTheSizeNeeded) {
    char buffer[MAX_PATH];
    UINT length = GetSystemDirectoryA(buffer, sizeof buffer);
    ASSERT_GT(length, 3u);
    EXPECT_EQ(length, strlen(buffer));
    EXPECT_EQ(buffer[1], ':');
    EXPECT_NE(buffer[length - 1], '\\');
    EXPECT_EQ(GetSystemDirectoryA(buffer, length), length + 1) << "no room for the NUL";
    EXPECT_EQ(GetSystemDirectoryA(buffer, length + 1), length);
    char small[4] = "xyz";
    EXPECT_EQ(GetSystemDirectoryA(small, sizeof small), length + 1);
    EXPECT_EQ(GetSystemDirectoryA(nullptr, 0), length + 1);
}

TEST(Kernel32Test, TheProcessHeapHandsOutWritableBlocksAndTakesThemBack) {
    HANDLE heap = GetProcessHeap();
    ASSERT_NE(heap, nullptr);
    std::vector<uint8_t*> blocks;
    for (SIZE_T size : {(SIZE_T)1, (SIZE_T)16, (SIZE_T)4096, (SIZE_T)100000}) {
        uint8_t* block = (uint8_t*)HeapAlloc(heap, 0, size);
        ASSERT_NE(block, nullptr) << size;
        memset(block, 0x5A, size);
        blocks.push_back(block);
    }
    for (size_t i = 1; i < blocks.size(); i++) EXPECT_NE(blocks[i], blocks[i - 1]);
    for (uint8_t* block : blocks) EXPECT_TRUE(HeapFree(heap, 0, block));
    // HEAP_ZERO_MEMORY zeroes the block; a block of no bytes is a block; no block frees nothing.
    uint8_t* zeroed = (uint8_t*)HeapAlloc(heap, HEAP_ZERO_MEMORY, 64);
    ASSERT_NE(zeroed, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(zeroed, zeroed + 64), std::vector<uint8_t>(64, 0));
    void* empty = HeapAlloc(heap, 0, 0);
    EXPECT_NE(empty, nullptr);
    EXPECT_TRUE(HeapFree(heap, 0, zeroed));
    EXPECT_TRUE(HeapFree(heap, 0, empty));
    EXPECT_TRUE(HeapFree(heap, 0, nullptr));
}
}  // namespace
