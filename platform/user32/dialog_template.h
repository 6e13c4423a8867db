// The reader of the standard dialog template (DLGTEMPLATE with its DLGITEMTEMPLATE items), as
// dialog resources hold it. The extended form is not read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32.h"

// A menu, class or title field: none, an ordinal, or a name (converted to 8 bits).
struct DialogNameField {
    enum Kind { NONE, ORDINAL, NAME } kind;
    WORD ordinal;
    std::string name;
};

struct DialogItemTemplate {
    DWORD style;
    DWORD exStyle;
    short x, y, cx, cy;  // dialog units, in the dialog's client area
    WORD id;
    DialogNameField className;  // ordinal: a predefined class (0x0080 button, 0x0081 edit, ...)
    DialogNameField title;
    std::vector<BYTE> creationData;  // from its size word on, empty when there is none
};

struct DialogTemplate {
    DWORD style;
    DWORD exStyle;
    short x, y, cx, cy;  // dialog units
    DialogNameField menu;
    DialogNameField className;  // NONE: the platform's dialog class
    std::string caption;
    bool hasFont;  // DS_SETFONT
    WORD pointSize;
    std::string typeface;
    std::vector<DialogItemTemplate> items;
};

// Reads a template from exactly the bytes given; false for a malformed or extended one, which
// leaves *result unspecified. Every read is checked against the range.
bool DialogParseTemplate(const void* bytes, size_t size, DialogTemplate* result);
