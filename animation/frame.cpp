// DrawFrame: one whole frame composed off screen (the gradient, then each ball cut out by the
// shared mask) and copied to the window in a single blit. Every object made here is released
// before it returns.
#include "animation/frame.h"

#include "animation/balls.h"

namespace {
// One channel of gradient row i out of n: start + (end - start) * i / n, truncated toward zero.
int32_t GradientChannel(int32_t start, int32_t end, int32_t i, int32_t n) { return start + ((end - start) * i) / n; }

COLORREF GradientRowColor(int32_t i, int32_t n) {
    int32_t red = GradientChannel(GetRValue(GRADIENT_START_COLOR), GetRValue(GRADIENT_END_COLOR), i, n);
    int32_t green = GradientChannel(GetGValue(GRADIENT_START_COLOR), GetGValue(GRADIENT_END_COLOR), i, n);
    int32_t blue = GradientChannel(GetBValue(GRADIENT_START_COLOR), GetBValue(GRADIENT_END_COLOR), i, n);
    return (COLORREF)((red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16));
}

// One row more than the client height, each row one column wider than the client; the bitmap's
// edges clip the excess.
void DrawGradient(HDC dc, const RECT* client) {
    int32_t rows = client->bottom - client->top + 1;
    for (int32_t i = 0; i < rows; i++) {
        RECT row = {client->left, client->top + i, client->right + 1, client->top + i + 1};
        HBRUSH brush = CreateSolidBrush(GradientRowColor(i, rows));
        FillRect(dc, &row, brush);
        DeleteObject(brush);
    }
}

// Each ball: the mask clears its disc (SRCAND), the picture fills it (SRCPAINT). Returns the
// sprite context's initial bitmap, taken from the first selection.
HGDIOBJ DrawBalls(HDC frameDC, HDC spriteDC) {
    HGDIOBJ initialBitmap = nullptr;
    for (int i = 0; i < BALL_COUNT; i++) {
        const Ball& ball = balls[i];
        HGDIOBJ replaced = SelectObject(spriteDC, animationState.maskBitmap);
        if (i == 0) initialBitmap = replaced;
        BitBlt(frameDC, ball.x, ball.y, ball.width, ball.height, spriteDC, 0, 0, SRCAND);
        SelectObject(spriteDC, ball.bitmap);
        BitBlt(frameDC, ball.x, ball.y, ball.width, ball.height, spriteDC, 0, 0, SRCPAINT);
        SelectObject(spriteDC, animationState.maskBitmap);
    }
    return initialBitmap;
}
}  // namespace

void DrawFrame(HDC windowDC, const RECT* client) {
    HDC frameDC = CreateCompatibleDC(windowDC);
    HBITMAP frameBitmap = CreateCompatibleBitmap(windowDC, client->right, client->bottom);
    HGDIOBJ frameInitialBitmap = SelectObject(frameDC, frameBitmap);
    HDC spriteDC = CreateCompatibleDC(windowDC);

    DrawGradient(frameDC, client);
    HGDIOBJ spriteInitialBitmap = DrawBalls(frameDC, spriteDC);
    BitBlt(windowDC, 0, 0, client->right, client->bottom, frameDC, 0, 0, SRCCOPY);

    SelectObject(spriteDC, spriteInitialBitmap);
    DeleteDC(spriteDC);
    SelectObject(frameDC, frameInitialBitmap);
    DeleteObject(frameBitmap);
    DeleteDC(frameDC);
}
