// The two implementations of platform_under_test.h: the real platform's calls on Windows, the
// layer's test hooks and headless bench elsewhere.
#include "tests/win32/support/platform_under_test.h"

#include <cstring>

#ifdef _WIN32

bool OnTheLayer(void) { return false; }

bool OnWine(void) {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

void ResetPlatform(void) {}

namespace {
bool IsInputMethodWindow(HWND window) {
    char name[32] = "";
    GetClassNameA(window, name, sizeof name);
    return strcmp(name, "IME") == 0 || strcmp(name, "MSCTFIME UI") == 0;
}

BOOL CALLBACK CollectWindow(HWND window, LPARAM found) {
    if (!IsInputMethodWindow(window)) ((std::vector<HWND>*)found)->push_back(window);
    return TRUE;
}

BOOL CALLBACK CountWindow(HWND, LPARAM counted) {
    ++*(int*)counted;
    return TRUE;
}

std::vector<HWND> ThreadWindows(void) {
    std::vector<HWND> windows;
    EnumThreadWindows(GetCurrentThreadId(), CollectWindow, (LPARAM)&windows);
    return windows;
}
}  // namespace

int UserLiveWindowCount(void) {
    int count = 0;
    for (HWND window : ThreadWindows()) {
        count++;
        EnumChildWindows(window, CountWindow, (LPARAM)&count);
    }
    return count;
}

void ForgetWindows(void) {
    for (HWND window : ThreadWindows()) DestroyWindow(window);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

void ForgetWindowClass(const char* className, HINSTANCE instance) { UnregisterClassA(className, instance); }

namespace {
BITMAPINFO TopDown32(int width, int height) {
    BITMAPINFO info;
    memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}
}  // namespace

HBITMAP GdiCreateBitmap32(int width, int height, std::vector<uint32_t> pixels) {
    if (width <= 0 || height <= 0 || pixels.size() != (size_t)width * height) return nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    BITMAPINFO info = TopDown32(width, height);
    if (bitmap && SetDIBits(screen, bitmap, 0, height, pixels.data(), &info, DIB_RGB_COLORS) != height) {
        DeleteObject(bitmap);
        bitmap = nullptr;
    }
    ReleaseDC(nullptr, screen);
    return bitmap;
}

int GdiLiveObjectCount(void) { return (int)GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS); }

RECT ScreenRect(void) { return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

std::vector<uint32_t> ReadBitmapPixels(HBITMAP bitmap) {
    BITMAP description;
    if (GetObjectA(bitmap, sizeof description, &description) != sizeof description) return {};
    std::vector<uint32_t> pixels((size_t)description.bmWidth * description.bmHeight);
    BITMAPINFO info = TopDown32(description.bmWidth, description.bmHeight);
    HDC screen = GetDC(nullptr);
    int rows = GetDIBits(screen, bitmap, 0, description.bmHeight, pixels.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    if (rows != description.bmHeight) return {};
    for (uint32_t& pixel : pixels) pixel &= 0xFFFFFF;
    return pixels;
}

void StoreRegistryValue(const char* subKey, const char* name, DWORD type, const void* data, DWORD size) {
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, subKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    RegSetValueExA(key, name, 0, type, (const BYTE*)data, size);
    RegCloseKey(key);
}

void RemoveRegistryKey(const char* subKey) { RegDeleteTreeA(HKEY_CURRENT_USER, subKey); }

int OpenRegistryKeyCount(void) {
    DWORD count = 0;
    GetProcessHandleCount(GetCurrentProcess(), &count);
    return (int)count;
}

#else

#include "platform/backend/backend.h"
#include "testing/headless.h"

bool OnTheLayer(void) { return true; }

bool OnWine(void) { return false; }

void ResetPlatform(void) { HeadlessReset(); }

void ForgetWindows(void) {}

void ForgetWindowClass(const char*, HINSTANCE) {}

RECT ScreenRect(void) {
    RECT rect;
    ActiveDisplay()->screenRect(&rect);
    return rect;
}

std::vector<uint32_t> ReadBitmapPixels(HBITMAP bitmap) {
    BackendSurface surface{};
    if (!GdiBitmapPixels(bitmap, &surface)) return {};
    std::vector<uint32_t> pixels;
    for (int y = 0; y < surface.height; y++) {
        const uint32_t* row = surface.pixels + (size_t)y * surface.stride;
        pixels.insert(pixels.end(), row, row + surface.width);
    }
    return pixels;
}

void StoreRegistryValue(const char* subKey, const char* name, DWORD type, const void* data, DWORD size) {
    HeadlessSetRegistryValue(subKey, name, type, data, size);
}

// A fresh headless machine has an empty registry; nothing outlives the test.
void RemoveRegistryKey(const char*) {}

int OpenRegistryKeyCount(void) { return HeadlessOpenRegistryKeyCount(); }

#endif
