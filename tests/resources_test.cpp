// The layer's resource functions over the embedded resources: lookup by number and by name
// without regard to case, the bytes of every resource the program and the system read, icons,
// handle validation, and damaged .res images that give failure results without a crash.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel32/kernel32_internal.h"
#include "platform/kernel32/resource_directory.h"
#include "platform/kernel32/resources_internal.h"
#include "platform/win32.h"
#include "resources/resource_ids.h"

namespace {

using Bytes = std::vector<uint8_t>;

uint16_t U16(const uint8_t* at) { return uint16_t(at[0] | at[1] << 8); }
uint32_t U32(const uint8_t* at) { return U16(at) | uint32_t(U16(at + 2)) << 16; }

// A resource of the executable's module through the program's own calls; empty when not found.
Bytes ResourceBytes(LPCSTR name, LPCSTR type) {
    HMODULE module = GetModuleHandleA(nullptr);
    HRSRC resource = FindResourceA(module, name, type);
    if (!resource) return {};
    HGLOBAL loaded = LoadResource(module, resource);
    DWORD size = SizeofResource(module, resource);
    const uint8_t* bytes = static_cast<const uint8_t*>(LockResource(loaded));
    if (!loaded || !bytes) return {};
    return Bytes(bytes, bytes + size);
}

// Reads a NUL-terminated UTF-16 string at *at as ASCII and moves past it.
std::string ReadWide(const uint8_t*& at) {
    std::string text;
    for (; U16(at); at += 2) text.push_back(char(U16(at)));
    at += 2;
    return text;
}

const uint8_t* AlignTo4(const uint8_t* base, const uint8_t* at) { return base + ((at - base + 3) & ~3); }

// Every test ends with the embedded resources in place, whatever it installed.
class Resources : public ::testing::Test {
protected:
    void TearDown() override { KernelSetModuleResources(nullptr, 0); }
};

TEST_F(Resources, ExecutableModuleIsKnownOnlyWithoutAName) {
    EXPECT_EQ((uintptr_t)GetModuleHandleA(nullptr), uintptr_t(0x00400000));
    for (const char* name : {"kernel32.dll", "plivox.scr", ""}) {
        SetLastError(0);
        EXPECT_EQ(GetModuleHandleA(name), nullptr) << name;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND)) << name;
    }
}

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
        {module, "#2003x", RT_DIALOG, ERROR_RESOURCE_NAME_NOT_FOUND},
        {module, "#67539", RT_DIALOG, ERROR_RESOURCE_NAME_NOT_FOUND},  // 2003 + 65536
        {module, nullptr, RT_DIALOG, ERROR_RESOURCE_NAME_NOT_FOUND},
        {module, "ballblu", nullptr, ERROR_RESOURCE_TYPE_NOT_FOUND},
        {(HMODULE)(uintptr_t)0x10000000, "ballblu", RT_BITMAP, ERROR_INVALID_HANDLE},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_EQ(FindResourceA(c.module, c.name, c.type), nullptr) << (IS_INTRESOURCE(c.name) ? "#" : c.name);
        EXPECT_EQ(GetLastError(), c.error) << (IS_INTRESOURCE(c.name) ? "#" : c.name);
    }
    // A module of NULL and the "#number" form reach the same resource as the number.
    EXPECT_NE(FindResourceA(nullptr, "#2003", RT_DIALOG), nullptr);
    EXPECT_NE(FindResourceA(nullptr, MAKEINTRESOURCEA(2003), "#5"), nullptr);
}

TEST_F(Resources, HandlesAreValidated) {
    HMODULE module = GetModuleHandleA(nullptr);
    HRSRC resource = FindResourceA(module, "mask", RT_BITMAP);
    ASSERT_NE(resource, nullptr);
    EXPECT_LE((uintptr_t)resource, uintptr_t(0xFFFFFFFFu));
    HGLOBAL loaded = LoadResource(module, resource);
    ASSERT_NE(loaded, nullptr);
    EXPECT_LE((uintptr_t)loaded, uintptr_t(0xFFFFFFFFu));

    const HRSRC badResources[] = {nullptr, (HRSRC)loaded, (HRSRC)(uintptr_t)0x12345678,
                                  (HRSRC)((uintptr_t)resource + 0x1000)};
    for (HRSRC bad : badResources) {
        SetLastError(0);
        EXPECT_EQ(LoadResource(module, bad), nullptr) << (uintptr_t)bad;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
        SetLastError(0);
        EXPECT_EQ(SizeofResource(module, bad), 0u) << (uintptr_t)bad;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    }
    const HMODULE otherModule = (HMODULE)(uintptr_t)0x10000000;
    EXPECT_EQ(LoadResource(otherModule, resource), nullptr);
    EXPECT_EQ(SizeofResource(otherModule, resource), 0u);
    for (HGLOBAL bad : {(HGLOBAL) nullptr, (HGLOBAL)resource, (HGLOBAL)(uintptr_t)0x44FF0000})
        EXPECT_EQ(LockResource(bad), nullptr);

    // Handles of resources that were replaced are stale.
    ASSERT_TRUE(KernelSetModuleResources(nullptr, 0));
    EXPECT_EQ(LoadResource(module, resource), nullptr);
    EXPECT_EQ(SizeofResource(module, resource), 0u);
    EXPECT_EQ(LockResource(loaded), nullptr);
    EXPECT_EQ(SizeofResource(module, FindResourceA(module, "mask", RT_BITMAP)), 2624u);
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

TEST_F(Resources, LoadIcon) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    HICON saverIcon = LoadIconA(instance, MAKEINTRESOURCEA(SAVER_ICON_ID));
    ASSERT_NE(saverIcon, nullptr);
    EXPECT_LE((uintptr_t)saverIcon, uintptr_t(0xFFFFFFFFu));
    EXPECT_EQ(LoadIconA(instance, "#100"), saverIcon) << "a loaded icon is shared";
    HICON applicationIcon = LoadIconA(nullptr, IDI_APPLICATION);
    EXPECT_NE(applicationIcon, nullptr);
    EXPECT_NE(applicationIcon, saverIcon);
    struct Case {
        HINSTANCE instance;
        LPCSTR name;
        DWORD error;
    };
    const Case failures[] = {
        {instance, MAKEINTRESOURCEA(101), ERROR_RESOURCE_NAME_NOT_FOUND},
        {instance, IDI_APPLICATION, ERROR_RESOURCE_NAME_NOT_FOUND},
        {instance, MAKEINTRESOURCEA(1), ERROR_RESOURCE_NAME_NOT_FOUND},  // an icon, not a group
        {nullptr, MAKEINTRESOURCEA(SAVER_ICON_ID), ERROR_RESOURCE_NAME_NOT_FOUND},
        {nullptr, "application", ERROR_RESOURCE_NAME_NOT_FOUND},
        {(HINSTANCE)(uintptr_t)0x10000000, MAKEINTRESOURCEA(SAVER_ICON_ID), ERROR_INVALID_HANDLE},
    };
    for (const Case& c : failures) {
        SetLastError(0);
        EXPECT_EQ(LoadIconA(c.instance, c.name), nullptr) << (uintptr_t)c.name;
        EXPECT_EQ(GetLastError(), c.error) << (uintptr_t)c.name;
    }
}

// A .res image built entry by entry, for the damaged-input and replacement tests.
void PutU16(Bytes& out, uint16_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}
void PutU32(Bytes& out, uint32_t value) {
    PutU16(out, uint16_t(value));
    PutU16(out, uint16_t(value >> 16));
}

void PutId(Bytes& out, const char* text, uint16_t number) {
    if (!text) {
        PutU16(out, 0xFFFF);
        PutU16(out, number);
        return;
    }
    for (const char* c = text; *c; c++) PutU16(out, uint16_t(*c));
    PutU16(out, 0);
}

// One entry; a null type or name text stands for the number.
Bytes Entry(const char* type, uint16_t typeNumber, const char* name, uint16_t nameNumber, const Bytes& data) {
    Bytes header;
    PutId(header, type, typeNumber);
    PutId(header, name, nameNumber);
    while ((header.size() + 8) % 4) header.push_back(0);
    PutU32(header, 0);       // data version
    PutU16(header, 0x0030);  // memory flags
    PutU16(header, 0);       // language
    PutU32(header, 0);       // version
    PutU32(header, 0);       // characteristics
    Bytes entry;
    PutU32(entry, uint32_t(data.size()));
    PutU32(entry, uint32_t(header.size() + 8));
    entry.insert(entry.end(), header.begin(), header.end());
    entry.insert(entry.end(), data.begin(), data.end());
    while (entry.size() % 4) entry.push_back(0);
    return entry;
}

Bytes Image(const std::vector<Bytes>& entries) {
    Bytes image = Entry(nullptr, 0, nullptr, 0, {});
    for (const Bytes& entry : entries) image.insert(image.end(), entry.begin(), entry.end());
    return image;
}

const Bytes sampleData = {1, 2, 3, 4, 5};

Bytes SampleImage(void) {
    return Image({Entry("WAVE", 0, "MiXed", 0, sampleData), Entry(nullptr, 2, "BALLBLU", 0, {9}),
                  Entry(nullptr, 5, nullptr, 2003, Bytes(6, 7))});
}

TEST_F(Resources, ParsesAnImageAndFindsEntriesByNameOrNumber) {
    const Bytes image = SampleImage();
    std::vector<ResourceEntry> entries;
    ASSERT_TRUE(ParseResourceDirectory(image.data(), image.size(), &entries));
    ASSERT_EQ(entries.size(), 3u);
    DWORD error = 0;
    EXPECT_EQ(FindResourceEntry(entries, "mixed", "wave", &error), 0);
    EXPECT_EQ(FindResourceEntry(entries, "MIXED", "WAVE", &error), 0);
    EXPECT_EQ(entries[0].size, sampleData.size());
    EXPECT_EQ(Bytes(entries[0].data, entries[0].data + entries[0].size), sampleData);
    EXPECT_EQ(FindResourceEntry(entries, "ballblu", RT_BITMAP, &error), 1);
    EXPECT_EQ(FindResourceEntry(entries, MAKEINTRESOURCEA(2003), RT_DIALOG, &error), 2);

    // An image that a test installs takes the embedded resources' place until restored.
    ASSERT_TRUE(KernelSetModuleResources(image.data(), image.size()));
    EXPECT_EQ(ResourceBytes("mixed", "WAVE"), sampleData);
    SetLastError(0);
    EXPECT_EQ(FindResourceA(nullptr, "ballsound", "WAVE"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_NAME_NOT_FOUND));
    ASSERT_TRUE(KernelSetModuleResources(nullptr, 0));
    EXPECT_EQ(ResourceBytes("ballsound", "WAVE").size(), 2436u);
}

TEST_F(Resources, DamagedImagesGiveFailureResults) {
    const Bytes image = SampleImage();
    // Where the first, second and third entries start.
    const size_t first = 32;
    const size_t second = first + Entry("WAVE", 0, "MiXed", 0, sampleData).size();
    const size_t third = second + Entry(nullptr, 2, "BALLBLU", 0, {9}).size();
    struct Damage {
        const char* what;
        size_t offset;  // where a 32-bit value is written; past the end: only truncation
        uint32_t value;
        size_t keep;  // bytes kept
    };
    const Damage damages[] = {
        {"header size below the size fields", second + 4, 4, image.size()},
        {"header size past the end", second + 4, 0xFFFFFFF0, image.size()},
        {"data size past the end", second, 0x7FFFFFFF, image.size()},
        {"data size that wraps with the header size", second, 0xFFFFFFE8, image.size()},
        {"header too short for its fixed fields", third + 4, 28, image.size()},
        {"name without a terminator in the header", second + 4, 24, image.size()},
        {"type without a terminator in the header", first + 4, 12, image.size()},
        {"cut inside the type", image.size(), 0, second + 10},
        {"header cut short", image.size(), 0, second + 6},
        {"data cut short", image.size(), 0, image.size() - 8},
    };
    for (const Damage& damage : damages) {
        Bytes damaged(image.begin(), image.begin() + long(damage.keep));
        if (damage.offset + 4 <= damaged.size())
            for (int i = 0; i < 4; i++) damaged[damage.offset + size_t(i)] = uint8_t(damage.value >> (8 * i));
        std::vector<ResourceEntry> entries;
        EXPECT_FALSE(ParseResourceDirectory(damaged.data(), damaged.size(), &entries)) << damage.what;
        EXPECT_TRUE(entries.empty()) << damage.what;
        EXPECT_FALSE(KernelSetModuleResources(damaged.data(), damaged.size())) << damage.what;
        SetLastError(0);
        EXPECT_EQ(FindResourceA(nullptr, "mixed", "WAVE"), nullptr) << damage.what;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_TYPE_NOT_FOUND)) << damage.what;
    }
    ASSERT_TRUE(KernelSetModuleResources(nullptr, 0));

    // Every prefix of an image parses as the entries it holds whole, or not at all; each copy is
    // exactly as long as the prefix so that a read past it is caught by the sanitizers.
    for (size_t keep = 0; keep < image.size(); keep++) {
        const Bytes prefix(image.begin(), image.begin() + long(keep));
        std::vector<ResourceEntry> entries;
        if (ParseResourceDirectory(prefix.data(), prefix.size(), &entries)) {
            for (const ResourceEntry& entry : entries) {
                EXPECT_GE(entry.data, prefix.data()) << keep;
                EXPECT_LE(entry.data + entry.size, prefix.data() + prefix.size()) << keep;
            }
        } else {
            EXPECT_TRUE(entries.empty()) << keep;
        }
    }
}

}  // namespace
