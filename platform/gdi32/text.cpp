// gdi32's text: fonts (the one face that fontconfig matches for "sans", at the height each font
// asks for), their metrics and extents, and ExtTextOutA, which renders the glyphs with FreeType in
// 8-bit coverage and blends them in the context's text colour over what the surface holds, as in
// the platform's transparent background mode. It is drawing like any other of gdi32's: what is
// known of the rows learns where ink went, and into a window the glyphs' boxes are the damage that
// the call presents. Text is laid out by the glyphs' hinted advances in whole pixels. Without any
// font (fontconfig finds none) one line on standard error says so, once; extents and metrics are
// then those of the platform's 8-point dialog face scaled to the height, and no glyph is drawn.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/gdi32/damage.h"
#include "platform/gdi32/gdi32_internal.h"
#include "platform/gdi32/gdi_objects.h"
#include "platform/trace.h"

namespace {
// The default font's em: 8 points.
constexpr int DEFAULT_EM_PIXELS = (8 * GDI_LOGICAL_DPI + 36) / 72;
// 1000 points.
constexpr int LARGEST_EM_PIXELS = 1000 * GDI_LOGICAL_DPI / 72;
// Without a face: the platform's 8-point dialog face, whose letters are 6 wide on average and
// whose lines are 13 high at an em of 11.
constexpr int FALLBACK_WIDTH = 6;
constexpr int FALLBACK_HEIGHT = 13;
constexpr int FALLBACK_EM = 11;
constexpr FT_Int32 LOAD_FLAGS = FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT;
// Farther than any glyph of the largest size reaches from its pen position.
constexpr int64_t GLYPH_REACH = 4096;

struct FaceState {
    bool tried;
    FT_Library library;
    FT_Face face;
};
FaceState sans;

// The file and face index that fontconfig gives for "sans".
bool MatchSans(std::string* file, int* index) {
    FcPattern* pattern = FcNameParse((const FcChar8*)"sans");
    if (!pattern) return false;
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return false;
    FcChar8* path = nullptr;
    bool found = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path;
    if (found) {
        *file = (const char*)path;
        if (FcPatternGetInteger(match, FC_INDEX, 0, index) != FcResultMatch) *index = 0;
    }
    FcPatternDestroy(match);
    return found;
}

// The sans face, matched once per process and kept; null when there is none.
FT_Face Sans(void) {
    if (sans.tried) return sans.face;
    sans.tried = true;
    std::string file;
    int index = 0;
    if (FT_Init_FreeType(&sans.library) != 0) {
        sans.library = nullptr;
    } else if (!MatchSans(&file, &index) || FT_New_Face(sans.library, file.c_str(), index, &sans.face) != 0) {
        sans.face = nullptr;
    }
    if (!sans.face) fputs("plivox: fontconfig finds no font for \"sans\"; text is not drawn\n", stderr);
    return sans.face;
}

// A font's em in pixels: a negative height is the em itself, a positive one the height of the
// face's cell.
int EmPixels(const GdiFont* font, FT_Face face) {
    int64_t em = DEFAULT_EM_PIXELS;
    if (font->height < 0) {
        em = -(int64_t)font->height;
    } else if (font->height > 0) {
        int64_t cell = face ? face->ascender - face->descender : FALLBACK_HEIGHT;
        int64_t units = face ? face->units_per_EM : FALLBACK_EM;
        em = cell > 0 ? ((int64_t)font->height * units + cell / 2) / cell : font->height;
    }
    return (int)std::clamp<int64_t>(em, 1, LARGEST_EM_PIXELS);
}

// The context's font as a face set to its size, with the line's ascent and descent in pixels;
// face null when there is no font, with the fallback's line.
struct Sized {
    FT_Face face;
    int em;
    int ascent, descent;
};

bool SizedFont(const GdiContext* context, Sized* sized) {
    const GdiFont* font = GdiLookupFont(context->font);
    if (!font) return false;
    FT_Face face = Sans();
    sized->em = EmPixels(font, face);
    if (face && FT_Set_Pixel_Sizes(face, 0, (FT_UInt)sized->em) != 0) face = nullptr;
    sized->face = face;
    if (face) {
        // The line from the face's own extents at this size, rounded once as a whole, as the
        // platform sizes a line; the ascent is rounded on its own and the descent is the rest.
        FT_Pos ascender = FT_MulFix(face->ascender, face->size->metrics.y_scale);
        FT_Pos descender = FT_MulFix(-face->descender, face->size->metrics.y_scale);
        sized->ascent = (int)((ascender + 32) >> 6);
        sized->descent = (int)((ascender + descender + 32) >> 6) - sized->ascent;
    } else {
        int height = (FALLBACK_HEIGHT * sized->em + FALLBACK_EM / 2) / FALLBACK_EM;
        sized->ascent = height * 4 / 5;
        sized->descent = height - sized->ascent;
    }
    return true;
}

// The hinted advance of a Latin-1 character, in whole pixels.
int Advance(const Sized& sized, unsigned char character) {
    if (!sized.face) return (FALLBACK_WIDTH * sized.em + FALLBACK_EM / 2) / FALLBACK_EM;
    if (FT_Load_Char(sized.face, character, LOAD_FLAGS) != 0) return 0;
    return (int)((sized.face->glyph->advance.x + 32) >> 6);
}

int64_t Width(const Sized& sized, const char* text, size_t count) {
    int64_t width = 0;
    for (size_t i = 0; i < count; i++) width += Advance(sized, (unsigned char)text[i]);
    return width;
}

uint32_t Blend(uint32_t under, uint32_t ink, unsigned coverage) {
    unsigned red = (ink >> 16) & 0xFF, green = (ink >> 8) & 0xFF, blue = ink & 0xFF;
    unsigned r = (under >> 16) & 0xFF, g = (under >> 8) & 0xFF, b = under & 0xFF;
    r = (red * coverage + r * (255 - coverage) + 127) / 255;
    g = (green * coverage + g * (255 - coverage) + 127) / 255;
    b = (blue * coverage + b * (255 - coverage) + 127) / 255;
    return r << 16 | g << 8 | b;
}

// Blends one glyph's coverage over the target inside the clip; the box it covered goes into the
// damage and into what is known of the rows.
void DrawGlyph(GdiTarget& to, const RECT& clip, const FT_Bitmap& bitmap, int64_t x, int64_t y, uint32_t ink,
               GdiDamage* damage) {
    const int64_t left = std::max<int64_t>(x, clip.left), right = std::min<int64_t>(x + bitmap.width, clip.right);
    const int64_t top = std::max<int64_t>(y, clip.top), bottom = std::min<int64_t>(y + bitmap.rows, clip.bottom);
    if (left >= right || top >= bottom) return;
    const bool monochrome = to.bitsPerPixel == 1;
    for (int64_t py = top; py < bottom; py++) {
        const unsigned char* coverage = bitmap.buffer + (ptrdiff_t)(py - y) * bitmap.pitch;
        uint32_t* line = to.surface.pixels + py * to.surface.stride;
        for (int64_t px = left; px < right; px++) {
            unsigned amount = coverage[px - x];
            if (amount == 0) continue;
            uint32_t blended = Blend(line[px], ink, amount);
            line[px] = monochrome ? GdiMonochromePixel(blended) : blended;
        }
        if (to.rows) GdiRowAddSpan(&to.rows[py], (int32_t)left, (int32_t)right);
    }
    GdiDamageAddRect(damage, RECT{(LONG)left, (LONG)top, (LONG)right, (LONG)bottom});
}
}  // namespace

HFONT WINAPI CreateFontA(int height, int, int, int, int, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD,
                         LPCSTR faceName) {
    TraceCall("CreateFontA(%d, %s)", height, TraceName(faceName).c_str());
    GdiSlot* slot = nullptr;
    HFONT handle = (HFONT)GdiAllocate(GDI_FONT, &slot);
    if (slot) slot->font = GdiFont{height, 0};
    return handle;
}

COLORREF WINAPI SetTextColor(HDC dc, COLORREF color) {
    TraceCall("SetTextColor(0x%x, 0x%x)", (unsigned)(uintptr_t)dc, (unsigned)color);
    GdiContext* context = GdiLookupContext(dc);
    if (!context) return CLR_INVALID;
    COLORREF previous = context->textColor;
    context->textColor = color;
    return previous;
}

BOOL WINAPI GetTextMetricsA(HDC dc, LPTEXTMETRICA metrics) {
    TraceCall("GetTextMetricsA(0x%x)", (unsigned)(uintptr_t)dc);
    const GdiContext* context = GdiLookupContext(dc);
    Sized sized;
    if (!context || !metrics || !SizedFont(context, &sized)) return FALSE;
    *metrics = TEXTMETRICA{};
    metrics->tmHeight = sized.ascent + sized.descent;
    metrics->tmAscent = sized.ascent;
    metrics->tmDescent = sized.descent;
    metrics->tmAveCharWidth = Advance(sized, 'x');
    metrics->tmMaxCharWidth =
        sized.face ? (LONG)((sized.face->size->metrics.max_advance + 63) >> 6) : metrics->tmAveCharWidth;
    metrics->tmWeight = FW_NORMAL;
    metrics->tmDigitizedAspectX = metrics->tmDigitizedAspectY = GDI_LOGICAL_DPI;
    metrics->tmFirstChar = 0x20;
    metrics->tmLastChar = 0xFF;
    metrics->tmDefaultChar = '?';
    metrics->tmBreakChar = ' ';
    return TRUE;
}

BOOL WINAPI GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, LPSIZE size) {
    TraceCall("GetTextExtentPoint32A(0x%x, %s, %d)", (unsigned)(uintptr_t)dc,
              TraceName(text && count >= 0 ? std::string(text, (size_t)count).c_str() : nullptr).c_str(), count);
    const GdiContext* context = GdiLookupContext(dc);
    Sized sized;
    if (!context || count < 0 || (count > 0 && !text) || !size || !SizedFont(context, &sized)) return FALSE;
    size->cx = (LONG)std::min<int64_t>(Width(sized, text, (size_t)count), INT32_MAX);
    size->cy = sized.ascent + sized.descent;
    return TRUE;
}

BOOL WINAPI ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count, const INT* dx) {
    TraceCall("ExtTextOutA(0x%x, %d, %d, 0x%x, %s)", (unsigned)(uintptr_t)dc, x, y, options,
              TraceName(text ? std::string(text, count).c_str() : nullptr).c_str());
    const GdiContext* context = GdiLookupContext(dc);
    // Only the font's own advances are taken.
    if (!context || (count > 0 && !text) || dx || ((options & ETO_CLIPPED) && !rect)) return FALSE;
    GdiTarget to;
    Sized sized;
    if (!GdiContextTarget(context, &to) || !SizedFont(context, &sized)) return FALSE;
    RECT clip = {0, 0, to.surface.width, to.surface.height};
    if (options & ETO_CLIPPED) {
        clip = RECT{std::max(clip.left, rect->left), std::max(clip.top, rect->top), std::min(clip.right, rect->right),
                    std::min(clip.bottom, rect->bottom)};
    }
    if (!sized.face || clip.left >= clip.right || clip.top >= clip.bottom) return TRUE;
    // The reference point is the top-left corner of the line.
    const int64_t baseline = (int64_t)y + sized.ascent;
    if (baseline < clip.top - GLYPH_REACH || baseline > clip.bottom + GLYPH_REACH) return TRUE;
    const uint32_t ink = GdiPixelFromColor(context->textColor);
    GdiDamage damage;
    int64_t pen = x;
    for (UINT i = 0; i < count && pen < clip.right; i++) {
        // Glyphs far left of the clip are only advanced over, so that no position overflows.
        bool visible = pen > clip.left - GLYPH_REACH;
        FT_Int32 flags = LOAD_FLAGS | (visible ? FT_LOAD_RENDER : 0);
        if (FT_Load_Char(sized.face, (unsigned char)text[i], flags) != 0) continue;
        const FT_GlyphSlot glyph = sized.face->glyph;
        if (visible && glyph->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
            DrawGlyph(to, clip, glyph->bitmap, pen + glyph->bitmap_left, baseline - glyph->bitmap_top, ink, &damage);
        }
        pen += (glyph->advance.x + 32) >> 6;
    }
    if (to.window) ActiveDisplay()->present(to.window, damage.rects, damage.count);
    return TRUE;
}

// fontconfig loses a few bytes while it parses its configuration, once per process, beyond the
// reach of FcFini. Its frames carry no frame pointers, so the leak checker of sanitizer builds
// sees only the library: blocks that fontconfig itself allocates are not reported.
extern "C" const char* __lsan_default_suppressions(void) { return "leak:libfontconfig.so\n"; }
