// DrawTextA: text laid out in a rectangle on gdi32's text calls. Lines break at each line feed
// (a carriage return is dropped) unless DT_SINGLELINE; each line is left-aligned or centred
// (DT_CENTER), a single line also centred from top to bottom (DT_VCENTER); the ink stays inside
// the rectangle unless DT_NOCLIP. DT_CALCRECT measures instead of drawing.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/trace.h"
#include "platform/win32.h"

namespace {
std::vector<std::string> Lines(const std::string& text, bool single) {
    if (single) return {text};
    std::vector<std::string> lines(1);
    for (char c : text) {
        if (c == '\n') {
            lines.emplace_back();
        } else if (c != '\r') {
            lines.back() += c;
        }
    }
    return lines;
}
}  // namespace

int WINAPI DrawTextA(HDC dc, LPCSTR text, int count, LPRECT rect, UINT format) {
    TraceCall("DrawTextA(0x%x, %s, %d, 0x%x)", (unsigned)(uintptr_t)dc, TraceName(text).c_str(), count, format);
    TEXTMETRICA metrics;
    if (!text || !rect || !GetTextMetricsA(dc, &metrics)) return 0;
    const std::string whole = count < 0 ? std::string(text) : std::string(text, strnlen(text, (size_t)count));
    const bool single = (format & DT_SINGLELINE) != 0;
    const std::vector<std::string> lines = Lines(whole, single);
    const int lineHeight = metrics.tmHeight;
    const int height = (int)std::min<int64_t>((int64_t)lineHeight * (int64_t)lines.size(), INT32_MAX);
    if (format & DT_CALCRECT) {
        int64_t widest = 0;
        for (const std::string& line : lines) {
            SIZE size;
            if (GetTextExtentPoint32A(dc, line.c_str(), (int)line.size(), &size)) {
                widest = std::max<int64_t>(widest, size.cx);
            }
        }
        rect->right = (LONG)std::min<int64_t>(rect->left + widest, INT32_MAX);
        rect->bottom = (LONG)std::min<int64_t>((int64_t)rect->top + height, INT32_MAX);
        return height;
    }
    int64_t top = rect->top;
    if (single && (format & DT_VCENTER)) top += ((int64_t)rect->bottom - rect->top - lineHeight) / 2;
    const UINT options = (format & DT_NOCLIP) ? 0 : ETO_CLIPPED;
    for (const std::string& line : lines) {
        int64_t left = rect->left;
        SIZE size;
        if ((format & DT_CENTER) && GetTextExtentPoint32A(dc, line.c_str(), (int)line.size(), &size)) {
            left += ((int64_t)rect->right - rect->left - size.cx) / 2;
        }
        if (left >= INT32_MIN && left <= INT32_MAX && top >= INT32_MIN && top <= INT32_MAX) {
            ExtTextOutA(dc, (int)left, (int)top, options, rect, line.c_str(), (UINT)line.size(), nullptr);
        }
        top += lineHeight;
    }
    return height;
}
