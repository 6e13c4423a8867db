// The layer's resource functions where the bench replaces the embedded resources: module handles,
// handle validation, and damaged .res images that give failure results without a crash. The
// lookups, bytes and icons of the real resources are in tests/win32/kernel32_win32_test.cpp.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel32/kernel32_internal.h"
#include "platform/kernel32/resource_directory.h"
#include "platform/kernel32/resources_internal.h"
#include "platform/win32.h"
#include "tests/win32/support/resource_bytes.h"

namespace {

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
