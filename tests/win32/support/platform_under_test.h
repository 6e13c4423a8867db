// What the tests in tests/win32/ need beyond the Win32 calls under test, given once for each
// implementation they run on: the layer over its headless backend (Linux) and the real platform
// (Windows, or Wine). A test body speaks only Win32; its set-up and its look at pixels and live
// objects come from here.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win32.h"

#ifdef _WIN32
// The names of the layer's own test hooks, served by the real platform.
HBITMAP GdiCreateBitmap32(int width, int height, std::vector<uint32_t> pixels);
int GdiLiveObjectCount(void);
// The windows of the calling thread and their children, the input method's own not counted.
int UserLiveWindowCount(void);
#else
#include "platform/gdi32/gdi32_internal.h"
#include "platform/user32/user32_internal.h"
#endif

// Which implementation runs the test, for the tests that skip where one contradicts the
// platform's documented behaviour: the layer, or Wine (known by the version export of its ntdll).
bool OnTheLayer(void);
bool OnWine(void);
// Whether GdiLiveObjectCount counts: GetGuiResources is documented to give the number of GDI
// objects in use, but Wine 8 answers 0 always.
inline bool CountsLiveGdiObjects(void) { return !OnWine(); }

// Every test starts here: the layer gets a fresh headless machine; the real platform has
// nothing to reset (each test cleans up after itself).
void ResetPlatform(void);

// Every test ends here: on the real platform the thread's windows are destroyed, its queue is
// emptied and the class unregistered; a fresh headless machine forgets them all by itself.
void ForgetWindows(void);
void ForgetWindowClass(const char* className, HINSTANCE instance);

// The rectangle of the whole screen, from 0, 0.
RECT ScreenRect(void);

// The pixels of a bitmap as 0x00RRGGBB, rows top-down.
std::vector<uint32_t> ReadBitmapPixels(HBITMAP bitmap);

// Values under HKEY_CURRENT_USER\subKey for the registry tests (the key made as needed), and the
// removal of a key with everything under it.
void StoreRegistryValue(const char* subKey, const char* name, DWORD type, const void* data, DWORD size);
void RemoveRegistryKey(const char* subKey);

// The open registry keys of the process: the layer counts its own; the real platform counts every
// open handle of the process (GetProcessHandleCount), keys among them, so only a difference
// means anything. Wine 8 answers 0 always.
int OpenRegistryKeyCount(void);
inline bool CountsOpenRegistryKeys(void) { return !OnWine(); }
