// The standard dialog template, read field by field with a bounds check on every read. All
// values are little-endian; strings are UTF-16 up to a NUL and become 8-bit text (Latin-1, other
// characters as '?'). Each item starts on a DWORD boundary from the start of the template.
#include "platform/user32/dialog_template.h"

namespace {
constexpr WORD ORDINAL_MARK = 0xFFFF;
constexpr WORD EXTENDED_SIGNATURE = 0xFFFF;
constexpr WORD EXTENDED_VERSION = 1;

struct Reader {
    const BYTE* bytes;
    size_t size;
    size_t offset;

    bool Word(WORD* value) {
        if (offset > size || size - offset < 2) return false;
        *value = (WORD)(bytes[offset] | bytes[offset + 1] << 8);
        offset += 2;
        return true;
    }
    bool Short(short* value) {
        WORD word;
        if (!Word(&word)) return false;
        *value = (short)word;
        return true;
    }
    bool Dword(DWORD* value) {
        WORD low, high;
        if (!Word(&low) || !Word(&high)) return false;
        *value = (DWORD)low | (DWORD)high << 16;
        return true;
    }
    bool AlignToDword() {
        size_t aligned = (offset + 3) & ~(size_t)3;
        if (aligned > size) return false;
        offset = aligned;
        return true;
    }
};

bool IsHighSurrogate(WORD unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(WORD unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The characters after a first unit that has been read already, up to and past the NUL.
bool ReadStringFrom(Reader& reader, WORD unit, std::string* text) {
    text->clear();
    while (unit != 0) {
        WORD next;
        if (!reader.Word(&next)) return false;
        if (unit < 0x100) {
            text->push_back((char)unit);
        } else if (!(IsHighSurrogate(unit) && IsLowSurrogate(next))) {
            text->push_back('?');
        } else {
            // A surrogate pair is one character.
            text->push_back('?');
            if (!reader.Word(&next)) return false;
        }
        unit = next;
    }
    return true;
}

bool ReadString(Reader& reader, std::string* text) {
    WORD first;
    return reader.Word(&first) && ReadStringFrom(reader, first, text);
}

// A field that is an ordinal after 0xFFFF, nothing when it is 0x0000 alone, or else a string.
bool ReadNameField(Reader& reader, DialogNameField* field) {
    WORD first;
    if (!reader.Word(&first)) return false;
    *field = DialogNameField{DialogNameField::NAME, 0, {}};
    if (first == ORDINAL_MARK) {
        field->kind = DialogNameField::ORDINAL;
        return reader.Word(&field->ordinal);
    }
    if (first == 0) field->kind = DialogNameField::NONE;
    return ReadStringFrom(reader, first, &field->name);
}

bool ReadItem(Reader& reader, DialogItemTemplate* item) {
    if (!reader.AlignToDword() || !reader.Dword(&item->style) || !reader.Dword(&item->exStyle) ||
        !reader.Short(&item->x) || !reader.Short(&item->y) || !reader.Short(&item->cx) || !reader.Short(&item->cy) ||
        !reader.Word(&item->id) || !ReadNameField(reader, &item->className) || !ReadNameField(reader, &item->title)) {
        return false;
    }
    // The creation data: a size word that counts itself and the bytes after it, or 0 for none.
    size_t start = reader.offset;
    WORD dataSize;
    if (!reader.Word(&dataSize)) return false;
    item->creationData.clear();
    if (dataSize == 0) return true;
    if (dataSize < 2 || dataSize > reader.size - start) return false;
    item->creationData.assign(reader.bytes + start, reader.bytes + start + dataSize);
    reader.offset = start + dataSize;
    return true;
}
}  // namespace

bool DialogParseTemplate(const void* bytes, size_t size, DialogTemplate* result) {
    if (!bytes || !result) return false;
    Reader reader{(const BYTE*)bytes, size, 0};
    WORD version, signature;
    if (!reader.Word(&version) || !reader.Word(&signature)) return false;
    if (version == EXTENDED_VERSION && signature == EXTENDED_SIGNATURE) return false;
    reader.offset = 0;

    DialogTemplate& dialog = *result;
    WORD itemCount;
    if (!reader.Dword(&dialog.style) || !reader.Dword(&dialog.exStyle) || !reader.Word(&itemCount) ||
        !reader.Short(&dialog.x) || !reader.Short(&dialog.y) || !reader.Short(&dialog.cx) ||
        !reader.Short(&dialog.cy) || !ReadNameField(reader, &dialog.menu) ||
        !ReadNameField(reader, &dialog.className) || !ReadString(reader, &dialog.caption)) {
        return false;
    }
    dialog.hasFont = (dialog.style & DS_SETFONT) != 0;
    dialog.pointSize = 0;
    dialog.typeface.clear();
    if (dialog.hasFont && (!reader.Word(&dialog.pointSize) || !ReadString(reader, &dialog.typeface))) return false;

    dialog.items.clear();
    for (WORD i = 0; i < itemCount; i++) {
        DialogItemTemplate item{};
        if (!ReadItem(reader, &item)) return false;
        dialog.items.push_back(std::move(item));
    }
    return true;
}
