// The dialog template reader: the compiled configuration dialog, the field forms a template may
// use, and damaged or extended templates, which fail without reading outside the bytes given.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/kernel32/resources_internal.h"
#include "platform/user32/dialog_template.h"
#include "resources/resource_ids.h"

namespace {
using Bytes = std::vector<uint8_t>;

// Returns a copy of the template's bytes, or an empty vector when the resource is not found, which
// is why the callers check the size first. The copy belongs to the caller, so a test can cut or
// damage it without touching the module's resource.
Bytes CompiledTemplate(void) {
    const uint8_t* data = nullptr;
    DWORD size = 0;
    if (!KernelFindResourceBytes(nullptr, MAKEINTRESOURCEA(CONFIGURE_DIALOG_ID), RT_DIALOG, &data, &size)) return {};
    return Bytes(data, data + size);
}

// Little-endian writers for templates made in a test.
void Word(Bytes& out, uint16_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}
// The low word goes first, so 0x00000100 is written as the bytes 00 01 00 00.
void Dword(Bytes& out, uint32_t value) {
    Word(out, uint16_t(value));
    Word(out, uint16_t(value >> 16));
}
// Writes one word for each UTF-16 unit and then the NUL, so a surrogate pair takes two words and
// an empty string is a single zero word.
void Wide(Bytes& out, const std::u16string& text) {
    for (char16_t unit : text) Word(out, unit);
    Word(out, 0);
}
// The word 0xFFFF where a string could begin marks the field as a number, and the next word is
// that number.
void Ordinal(Bytes& out, uint16_t value) {
    Word(out, 0xFFFF);
    Word(out, value);
}
// Counts from the start of the buffer, so the buffer must hold the template from its first byte
// and nothing before it.
void AlignToDword(Bytes& out) {
    while (out.size() % 4) out.push_back(0);
}

// A header with the given style and item count; the menu, class and caption fields follow.
Bytes Header(uint32_t style, uint16_t items) {
    Bytes out;
    Dword(out, style);
    Dword(out, 0x00000100);  // extended style
    Word(out, items);
    // Position 5, 6 and size 100 x 50, in dialog units.
    for (uint16_t value : {5, 6, 100, 50}) Word(out, value);
    return out;
}

// One item's fixed part.
void ItemHeader(Bytes& out, uint16_t id) {
    // An item starts on a 4-byte boundary, while the strings and creation data before it can end
    // on any even offset.
    AlignToDword(out);
    Dword(out, WS_CHILD | WS_VISIBLE);
    Dword(out, 0);
    for (uint16_t value : {1, 2, 30, 12}) Word(out, value);
    Word(out, id);
}

// Compares only the value that belongs to the kind: the number for ORDINAL, the text for NAME,
// neither for NONE. Callers pass 0 or "" for the part that does not apply.
void ExpectName(const DialogNameField& field, DialogNameField::Kind kind, uint16_t ordinal, const std::string& name) {
    EXPECT_EQ(field.kind, kind);
    if (kind == DialogNameField::ORDINAL) {
        EXPECT_EQ(field.ordinal, ordinal);
    }
    if (kind == DialogNameField::NAME) {
        EXPECT_EQ(field.name, name);
    }
}

TEST(DialogTemplate, ReadsTheCompiledConfigurationDialog) {
    const Bytes bytes = CompiledTemplate();
    ASSERT_EQ(bytes.size(), 170u);
    DialogTemplate dialog;
    ASSERT_TRUE(DialogParseTemplate(bytes.data(), bytes.size(), &dialog));
    EXPECT_EQ(dialog.style, 0x80C80040u);
    EXPECT_EQ(dialog.exStyle, 0u);
    EXPECT_EQ(std::vector<int>({dialog.x, dialog.y, dialog.cx, dialog.cy}), std::vector<int>({0, 0, 133, 138}));
    ExpectName(dialog.menu, DialogNameField::NONE, 0, "");
    ExpectName(dialog.className, DialogNameField::NONE, 0, "");
    EXPECT_EQ(dialog.caption, "Plivox Screensaver Setup");
    EXPECT_TRUE(dialog.hasFont);
    EXPECT_EQ(dialog.pointSize, 8);
    EXPECT_EQ(dialog.typeface, "MS Shell Dlg");
    ASSERT_EQ(dialog.items.size(), 2u);
    struct Expected {
        WORD id;
        const char* title;
        int x;
    };
    const Expected expected[] = {{IDOK, "OK", 13}, {IDCANCEL, "Cancel", 89}};
    for (size_t i = 0; i < 2; i++) {
        const DialogItemTemplate& item = dialog.items[i];
        SCOPED_TRACE(expected[i].title);
        EXPECT_EQ(item.id, expected[i].id);
        EXPECT_EQ(item.style, 0x50010000u);
        EXPECT_EQ(item.exStyle, 0u);
        EXPECT_EQ(std::vector<int>({item.x, item.y, item.cx, item.cy}), std::vector<int>({expected[i].x, 118, 32, 14}));
        ExpectName(item.className, DialogNameField::ORDINAL, 0x0080, "");
        ExpectName(item.title, DialogNameField::NAME, 0, expected[i].title);
        EXPECT_TRUE(item.creationData.empty());
    }
}

TEST(DialogTemplate, ReadsEveryFormOfTheVariableFields) {
    // Header: menu by name, class by ordinal, a caption with Latin-1, a wider character and a
    // surrogate pair; no font.
    Bytes bytes = Header(WS_POPUP, 2);
    Wide(bytes, u"Menu");
    Ordinal(bytes, 0x0042);
    Wide(bytes, u"Caf\u00e9 \u20ac \U0001F600!");
    // Item 1: class by name, title by ordinal, four bytes of creation data after the size word.
    ItemHeader(bytes, 7);
    Wide(bytes, u"MyClass");
    Ordinal(bytes, 300);
    // The size word counts itself, so 6 means two bytes for the word and four bytes of data.
    Word(bytes, 6);
    for (uint8_t value : {1, 2, 3, 4}) bytes.push_back(value);
    // Item 2: predefined class, empty title, no creation data.
    ItemHeader(bytes, 8);
    Ordinal(bytes, 0x0082);
    Word(bytes, 0);
    Word(bytes, 0);

    DialogTemplate dialog;
    ASSERT_TRUE(DialogParseTemplate(bytes.data(), bytes.size(), &dialog));
    EXPECT_EQ(dialog.exStyle, 0x100u);
    EXPECT_EQ(std::vector<int>({dialog.x, dialog.y, dialog.cx, dialog.cy}), std::vector<int>({5, 6, 100, 50}));
    ExpectName(dialog.menu, DialogNameField::NAME, 0, "Menu");
    ExpectName(dialog.className, DialogNameField::ORDINAL, 0x0042, "");
    // The caption is narrowed to one byte per character: U+00E9 fits and becomes E9, U+20AC does
    // not and becomes '?', and the surrogate pair gives one '?' rather than two.
    EXPECT_EQ(dialog.caption, "Caf\xe9 ? ?!");
    EXPECT_FALSE(dialog.hasFont);
    ASSERT_EQ(dialog.items.size(), 2u);
    ExpectName(dialog.items[0].className, DialogNameField::NAME, 0, "MyClass");
    ExpectName(dialog.items[0].title, DialogNameField::ORDINAL, 300, "");
    // The creation data keeps its size word, 6 and 0, in front of the four bytes.
    EXPECT_EQ(dialog.items[0].creationData, (Bytes{6, 0, 1, 2, 3, 4}));
    EXPECT_EQ(dialog.items[1].id, 8);
    ExpectName(dialog.items[1].className, DialogNameField::ORDINAL, 0x0082, "");
    // A lone zero word reads as NONE, not as a NAME with an empty string.
    ExpectName(dialog.items[1].title, DialogNameField::NONE, 0, "");
    EXPECT_TRUE(dialog.items[1].creationData.empty());
}

// The longest prefix, 169 bytes, lacks only the second half of the last item's size word, so even
// that word must be checked in full before it is read.
TEST(DialogTemplate, EveryTruncationOfTheCompiledTemplateFails) {
    const Bytes bytes = CompiledTemplate();
    ASSERT_FALSE(bytes.empty());
    for (size_t size = 0; size < bytes.size(); size++) {
        // A copy of exactly that size, so that a read past its end is caught by the sanitizers.
        Bytes prefix(bytes.begin(), bytes.begin() + size);
        DialogTemplate dialog;
        EXPECT_FALSE(DialogParseTemplate(prefix.data(), prefix.size(), &dialog)) << "size " << size;
    }
}

TEST(DialogTemplate, DamagedTemplatesFail) {
    const Bytes compiled = CompiledTemplate();
    // The damages below write at fixed offsets, which hold only for this layout: item count at 8,
    // menu at 18, class at 20, caption at 22, font at 72, the OK item from 100 to 130, two bytes
    // of padding, then the Cancel item from 132, with its creation data size at 168. A change to
    // the dialog's text or items moves them.
    ASSERT_EQ(compiled.size(), 170u);
    struct Damage {
        const char* what;
        std::function<void(Bytes&)> apply;
    };
    const Damage damages[] = {
        {"more items than the bytes hold", [](Bytes& b) { b[8] = 3; }},
        {"the largest item count", [](Bytes& b) { b[8] = b[9] = 0xFF; }},
        {"the extended form", [](Bytes& b) { b[0] = 1, b[1] = 0, b[2] = b[3] = 0xFF; }},
        {"an odd byte after the last item",
         [](Bytes& b) {
             // With 171 bytes, the third item that the count promises would start at 172, the next
             // 4-byte boundary after 170, which is already past the end.
             b.push_back(0);
             b[8] = 3;
         }},
        {"the caption runs to the end without its NUL",
         [](Bytes& b) {
             // Keeps everything before the caption. Five whole characters and one byte follow, 33
             // bytes in all, so the reader meets the end in the middle of a unit.
             b.resize(22);
             for (int i = 0; i < 5; i++) b.push_back('x'), b.push_back(0);
             b.push_back('y');  // and ends in half a character
         }},
        {"creation data larger than the rest", [](Bytes& b) { b[168] = 0x20; }},
        {"creation data of one byte, shorter than its size word", [](Bytes& b) { b[168] = 1; }},
    };
    for (const Damage& damage : damages) {
        // Each damage starts from the intact template, so a failure comes from that change alone.
        Bytes bytes = compiled;
        damage.apply(bytes);
        DialogTemplate dialog;
        EXPECT_FALSE(DialogParseTemplate(bytes.data(), bytes.size(), &dialog)) << damage.what;
    }
    DialogTemplate dialog;
    EXPECT_FALSE(DialogParseTemplate(nullptr, 10, &dialog));
    EXPECT_FALSE(DialogParseTemplate(compiled.data(), compiled.size(), nullptr));
}
}  // namespace
