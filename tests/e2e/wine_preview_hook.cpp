// The hook library of the Wine end-to-end tests. Wine 8 gives a child window whose top-level
// window belongs to another process no X drawable, so a screenshot never shows a preview; this
// library reads the preview's frames inside the saver's process instead. The test host installs
// its GetMessageHook into the saver's thread; on its first call there it points the saver's
// imported BitBlt at CapturingBitBlt, which copies every frame blitted into the 'Preview' window
// and writes it to PLIVOX_PREVIEW_FRAMES\frame-N.raw (width and height as 32-bit numbers, then
// the pixels as 0x00RRGGBB, rows top-down), each file complete once it has its name.
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {
typedef BOOL(WINAPI* BitBltFunction)(HDC, int, int, int, int, HDC, int, int, DWORD);
BitBltFunction realBitBlt;
char framesFolder[MAX_PATH];
int framesWritten;
constexpr int MAX_FRAMES = 400;

bool IsPreview(HDC dc) {
    HWND window = WindowFromDC(dc);
    char title[16] = "";
    return window && GetWindowTextA(window, title, sizeof title) && strcmp(title, "Preview") == 0;
}

void WriteFrame(HDC source, int x, int y, int width, int height) {
    BITMAPINFO info;
    memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP copy = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    if (copy && dc) {
        HGDIOBJ initial = SelectObject(dc, copy);
        realBitBlt(dc, 0, 0, width, height, source, x, y, SRCCOPY);
        GdiFlush();
        char partial[MAX_PATH + 32], done[MAX_PATH + 32];
        snprintf(partial, sizeof partial, "%s\\partial.raw", framesFolder);
        snprintf(done, sizeof done, "%s\\frame-%d.raw", framesFolder, framesWritten);
        if (FILE* file = fopen(partial, "wb")) {
            int size[2] = {width, height};
            fwrite(size, sizeof size, 1, file);
            fwrite(bits, 4, (size_t)width * height, file);
            fclose(file);
            if (MoveFileA(partial, done)) framesWritten++;
        }
        SelectObject(dc, initial);
    }
    if (dc) DeleteDC(dc);
    if (copy) DeleteObject(copy);
}

BOOL WINAPI CapturingBitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                            DWORD rop) {
    BOOL result = realBitBlt(dest, x, y, width, height, source, sourceX, sourceY, rop);
    if (rop == SRCCOPY && x == 0 && y == 0 && width > 0 && height > 0 && framesWritten < MAX_FRAMES && IsPreview(dest))
        WriteFrame(source, sourceX, sourceY, width, height);
    return result;
}

// Replaces the executable's import of gdi32's BitBlt, found by its address in the import table.
void WrapImportedBitBlt() {
    if (!GetEnvironmentVariableA("PLIVOX_PREVIEW_FRAMES", framesFolder, sizeof framesFolder)) return;
    realBitBlt = (BitBltFunction)(void*)GetProcAddress(GetModuleHandleA("gdi32.dll"), "BitBlt");
    BYTE* base = (BYTE*)GetModuleHandleA(nullptr);
    const IMAGE_NT_HEADERS* headers = (const IMAGE_NT_HEADERS*)(base + ((const IMAGE_DOS_HEADER*)base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!realBitBlt || !imports.VirtualAddress) return;
    for (const IMAGE_IMPORT_DESCRIPTOR* library = (const IMAGE_IMPORT_DESCRIPTOR*)(base + imports.VirtualAddress);
         library->Name; library++) {
        for (IMAGE_THUNK_DATA* entry = (IMAGE_THUNK_DATA*)(base + library->FirstThunk); entry->u1.Function; entry++) {
            if (entry->u1.Function != (DWORD_PTR)realBitBlt) continue;
            DWORD protection;
            VirtualProtect(&entry->u1.Function, sizeof entry->u1.Function, PAGE_READWRITE, &protection);
            entry->u1.Function = (DWORD_PTR)CapturingBitBlt;
            VirtualProtect(&entry->u1.Function, sizeof entry->u1.Function, protection, &protection);
        }
    }
}
}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK GetMessageHook(int code, WPARAM wParam, LPARAM lParam) {
    static bool wrapped = false;
    if (!wrapped) {
        wrapped = true;
        WrapImportedBitBlt();
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
