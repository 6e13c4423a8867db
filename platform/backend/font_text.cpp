// FreeType and fontconfig behind the dialog text: the face is matched once per process and kept;
// each call sets the pixel size and lays the string out by the glyphs' hinted advances, as Xft
// does, so the layout agrees with the x11 backend's. Glyphs are rendered in 8-bit coverage and
// blended over the surface.
#include "platform/backend/font_text.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {
constexpr double LOGICAL_DPI = 96.0;
constexpr double POINTS_PER_INCH = 72.0;
constexpr int LARGEST_POINTS = 1000;
const char AVERAGE_SAMPLE[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr FT_Int32 LOAD_FLAGS = FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT;
// Farther than any glyph of the largest size reaches from its pen position.
constexpr int64_t GLYPH_REACH = 4096;

struct FontState {
    bool tried;
    FT_Library library;
    FT_Face face;
};
FontState font;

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

// The sans face at the pixel size of the point size; null when there is none.
FT_Face FaceAt(int pointSize) {
    if (pointSize <= 0 || pointSize > LARGEST_POINTS) return nullptr;
    if (!font.tried) {
        font.tried = true;
        std::string file;
        int index = 0;
        if (FT_Init_FreeType(&font.library) != 0) {
            font.library = nullptr;
        } else if (!MatchSans(&file, &index) || FT_New_Face(font.library, file.c_str(), index, &font.face) != 0) {
            font.face = nullptr;
        }
    }
    if (!font.face) return nullptr;
    FT_UInt pixels = (FT_UInt)std::lround(pointSize * LOGICAL_DPI / POINTS_PER_INCH);
    if (FT_Set_Pixel_Sizes(font.face, 0, std::max<FT_UInt>(pixels, 1)) != 0) return nullptr;
    return font.face;
}

int Ascent(FT_Face face) { return (int)((face->size->metrics.ascender + 63) >> 6); }

int Descent(FT_Face face) { return (int)((-face->size->metrics.descender + 63) >> 6); }

// The hinted advance of a Latin-1 character, in whole pixels.
int Advance(FT_Face face, unsigned char character) {
    if (FT_Load_Char(face, character, LOAD_FLAGS) != 0) return 0;
    return (int)((face->glyph->advance.x + 32) >> 6);
}

uint32_t Blend(uint32_t under, COLORREF color, unsigned coverage) {
    unsigned red = GetRValue(color), green = GetGValue(color), blue = GetBValue(color);
    unsigned r = (under >> 16) & 0xFF, g = (under >> 8) & 0xFF, b = under & 0xFF;
    r = (red * coverage + r * (255 - coverage) + 127) / 255;
    g = (green * coverage + g * (255 - coverage) + 127) / 255;
    b = (blue * coverage + b * (255 - coverage) + 127) / 255;
    return r << 16 | g << 8 | b;
}

struct Clip {
    int left, top, right, bottom;
};

void DrawGlyph(const BackendSurface& surface, const Clip& clip, const FT_Bitmap& bitmap, int x, int y,
               COLORREF color) {
    for (int row = 0; row < (int)bitmap.rows; row++) {
        int py = y + row;
        if (py < clip.top || py >= clip.bottom) continue;
        const unsigned char* coverage = bitmap.buffer + (ptrdiff_t)row * bitmap.pitch;
        uint32_t* line = surface.pixels + (size_t)py * surface.stride;
        for (int column = 0; column < (int)bitmap.width; column++) {
            int px = x + column;
            if (px < clip.left || px >= clip.right || coverage[column] == 0) continue;
            line[px] = Blend(line[px], color, coverage[column]);
        }
    }
}
}  // namespace

bool FontTextMetrics(int pointSize, int* averageWidth, int* height) {
    if (!averageWidth || !height) return false;
    FT_Face face = FaceAt(pointSize);
    if (!face) return false;
    int sum = 0;
    for (const char* c = AVERAGE_SAMPLE; *c; c++) sum += Advance(face, (unsigned char)*c);
    // The platform's rounding: half the width of 26 letters, rounded.
    *averageWidth = (sum / 26 + 1) / 2;
    *height = Ascent(face) + Descent(face);
    return *averageWidth > 0 && *height > 0;
}

int FontTextWidth(const char* text, int pointSize) {
    FT_Face face = text ? FaceAt(pointSize) : nullptr;
    if (!face) return 0;
    int64_t width = 0;
    for (const char* c = text; *c; c++) width += Advance(face, (unsigned char)*c);
    return (int)std::min<int64_t>(width, INT32_MAX);
}

int FontLineHeight(int pointSize) {
    FT_Face face = FaceAt(pointSize);
    return face ? Ascent(face) + Descent(face) : 0;
}

void FontDrawText(const BackendSurface& surface, const RECT* rect, const char* text, int pointSize, COLORREF color) {
    if (!rect || !text || !surface.pixels) return;
    Clip clip = {std::max<int>(rect->left, 0), std::max<int>(rect->top, 0), std::min<int>(rect->right, surface.width),
                 std::min<int>(rect->bottom, surface.height)};
    if (clip.left >= clip.right || clip.top >= clip.bottom) return;
    FT_Face face = FaceAt(pointSize);
    if (!face) return;
    const size_t length = strlen(text);
    int64_t width = 0;
    for (size_t i = 0; i < length; i++) width += Advance(face, (unsigned char)text[i]);
    // Centred in the whole rectangle, whatever part of it lies on the surface.
    int64_t pen = rect->left + (((int64_t)rect->right - rect->left) - width) / 2;
    const int64_t baseline =
        rect->top + (((int64_t)rect->bottom - rect->top) - (Ascent(face) + Descent(face))) / 2 + Ascent(face);
    if (baseline < clip.top - GLYPH_REACH || baseline > clip.bottom + GLYPH_REACH) return;
    for (size_t i = 0; i < length && pen < clip.right; i++) {
        // Glyphs far left of the clip are only advanced over, so that no position overflows.
        bool visible = pen > clip.left - GLYPH_REACH;
        if (FT_Load_Char(face, (unsigned char)text[i], LOAD_FLAGS | (visible ? FT_LOAD_RENDER : 0)) != 0) continue;
        const FT_GlyphSlot glyph = face->glyph;
        if (visible && glyph->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
            DrawGlyph(surface, clip, glyph->bitmap, (int)(pen + glyph->bitmap_left), (int)(baseline - glyph->bitmap_top),
                      color);
        }
        pen += (glyph->advance.x + 32) >> 6;
    }
}
