// The command-line grammar: the program's name, then one optional '-' or '/' and a mode letter,
// then for some letters a parent window as a decimal number.
#include "host/saver_host.h"

namespace {
bool IsAtolSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

const char* SkipSpacesAndColons(const char* cursor) {
    while (*cursor == ' ' || *cursor == ':') cursor++;
    return cursor;
}

// atol's reading of a decimal number, accumulated in 32 bits that wrap.
HWND ReadWindowNumber(const char* cursor) {
    while (IsAtolSpace(*cursor)) cursor++;
    bool negative = false;
    if (*cursor == '+' || *cursor == '-') negative = *cursor++ == '-';
    uint32_t value = 0;
    while (*cursor >= '0' && *cursor <= '9') value = value * 10u + (uint32_t)(*cursor++ - '0');
    if (negative) value = 0u - value;
    return (HWND)(uintptr_t)value;
}
}  // namespace

ParsedCommandLine ParseCommandLine(const char* commandLine) {
    const char* cursor = commandLine;
    if (*cursor == '"') {
        cursor++;
        while (*cursor != '"' && *cursor != '\0') cursor++;
    } else {
        while (*cursor != ' ' && *cursor != '\0') cursor++;
    }
    if (*cursor != '\0') cursor++;
    while (*cursor == ' ') cursor++;
    if (*cursor == '\0') return {SAVER_MODE_CONFIGURE, GetForegroundWindow()};
    if (*cursor == '-' || *cursor == '/') cursor++;

    switch (*cursor) {
    case 'a':
    case 'A':
        return {SAVER_MODE_CHANGE_PASSWORD, ReadWindowNumber(SkipSpacesAndColons(cursor + 1))};
    case 'c':
    case 'C': {
        const char* rest = SkipSpacesAndColons(cursor + 1);
        return {SAVER_MODE_CONFIGURE, *rest == '\0' ? GetForegroundWindow() : ReadWindowNumber(rest)};
    }
    case 'p':
    case 'P':
    case 'l':
    case 'L':
        return {SAVER_MODE_PREVIEW, ReadWindowNumber(SkipSpacesAndColons(cursor + 1))};
    case 's':
    case 'S':
        return {SAVER_MODE_FULLSCREEN, nullptr};
    default:
        return {SAVER_MODE_NONE, nullptr};
    }
}
