// The headless display: a virtual screen with windows of ours and foreign windows that a test
// adds, each with its pixels and a record of what was presented (what the screen shows, and the
// rectangles the last present sent); the cursor, the foreground window, and the record of the
// message boxes that user32 shows, each answered with OK at once unless the test answers them.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "platform/backend/rectangles.h"
#include "platform/user32/user32_internal.h"
#include "testing/faults.h"
#include "testing/headless.h"
#include "testing/headless_backend.h"
#include "testing/headless_internal.h"

namespace {
// Ids start above 0 because 0 stands for "no window" throughout. The first window gets 0x00010010,
// the second 0x00010020.
constexpr uint32_t FIRST_WINDOW_ID = 0x00010010;
constexpr uint32_t WINDOW_ID_STEP = 0x10;
// What the screen shows where a window's picture was lost, until the next present.
constexpr uint32_t LOST_PIXEL = 0xFF00FF;

int screenWidth = 640;
int screenHeight = 480;
// Creation order, which is also the stacking order (later windows above earlier ones).
std::vector<std::unique_ptr<HeadlessWindow>> windows;
uint32_t nextId = FIRST_WINDOW_ID;
// Never reset, so that a surface made after a reset never passes for one made before it.
uint32_t surfaceGeneration = 0;
// Holds a top-level window or 0: both functions that set it pass the id through TopLevelOf, and
// the removal of that window clears it.
uint32_t foreground = 0;
POINT cursor{0, 0};
// Affects DisplayCursorPos only; the stored position stays correct and mouse input goes on using
// it.
bool cursorReadFails = false;
bool cursorShown = true;
std::vector<HeadlessMessageBox> messageBoxes;
bool answerAtOnce = true;

// Records of destroyed windows stay in the list until the display is reset, so code that acts on a
// window looks it up here, and code that reports on it uses HeadlessWindowRecord.
HeadlessWindow* Alive(uint32_t id) {
    HeadlessWindow* record = HeadlessWindowRecord(id);
    return record && record->alive ? record : nullptr;
}

// Also false for id 0, which no record has, so callers can pass an absent parent or foreground.
bool IsOurs(uint32_t id) {
    HeadlessWindow* record = Alive(id);
    return record && record->ours;
}

// Climbs the parents until a window has none. The result is 0 when the window itself or one of its
// ancestors is gone.
uint32_t TopLevelOf(uint32_t id) {
    while (HeadlessWindow* record = Alive(id)) {
        if (!record->parent) return id;
        id = record->parent;
    }
    return 0;
}

// Takes x and y in the parent's client coordinates. Later siblings are tried first, as they lie on
// top. For a child at (10, 20), the point (15, 25) becomes (5, 5) in the search among its own
// children. Right and bottom edges are outside, and a grandchild is found only where its parent is
// hit too.
uint32_t ChildAt(uint32_t parent, int x, int y) {
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        HeadlessWindow& child = **it;
        if (!child.alive || child.parent != parent) continue;
        if (x >= child.x && y >= child.y && x < child.x + child.width && y < child.y + child.height) {
            uint32_t deeper = ChildAt(child.id, x - child.x, y - child.y);
            return deeper ? deeper : child.id;
        }
    }
    return 0;
}

bool DisplayOpen(void) { return true; }

void DisplayClose(void) {}

uint64_t DisplayNowMs(void) { return HeadlessClockNow(); }

bool DisplayWait(uint64_t deadlineMs) { return HeadlessClockWait(deadlineMs); }

void DisplayScreenRect(RECT* rect) { *rect = RECT{0, 0, screenWidth, screenHeight}; }

// A missing description, a parent that is gone and a side above LARGEST_WINDOW_SIDE all give 0.
// Negative sides pass, and HeadlessAddWindow turns them into 0.
uint32_t DisplayCreateWindow(const BackendWindowDesc* desc) {
    if (!desc || (desc->parent && !Alive(desc->parent))) return 0;
    if (desc->width > LARGEST_WINDOW_SIDE || desc->height > LARGEST_WINDOW_SIDE) return 0;
    // The pixel buffers may fail to allocate. HeadlessAddWindow adds the record to the list as its
    // last step, so a failure leaves no half-made window, only a skipped id.
    try {
        return HeadlessAddWindow(*desc, true);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

// Marks this one record only: its children keep their own flag and the layer gets no call, unlike
// in HeadlessRemoveWindowTree. The record stays readable for the test.
void DisplayDestroyWindow(uint32_t id) {
    HeadlessWindow* record = Alive(id);
    if (!record) return;
    record->alive = false;
    if (foreground == id) foreground = 0;
}

bool DisplayIsWindow(uint32_t id) { return Alive(id) != nullptr; }

bool DisplayClientSize(uint32_t id, int* width, int* height) {
    HeadlessWindow* record = Alive(id);
    if (!record) return false;
    *width = record->width;
    *height = record->height;
    return true;
}

uint32_t DisplayParentOf(uint32_t id) {
    HeadlessWindow* record = Alive(id);
    return record ? record->parent : 0;
}

// Compares without regard to case, and a null class name or title matches any. Only live top-level
// windows count, and the oldest match wins, not the topmost.
uint32_t DisplayFindWindow(const char* className, const char* title) {
    for (const auto& record : windows) {
        if (!record->alive || record->parent) continue;
        if (className && strcasecmp(record->className.c_str(), className) != 0) continue;
        if (title && strcasecmp(record->title.c_str(), title) != 0) continue;
        return record->id;
    }
    return 0;
}

uint32_t DisplayForegroundWindow(void) { return foreground; }

bool DisplaySetForegroundWindow(uint32_t id) { return HeadlessMoveForeground(id); }

// On failure the caller's point is left untouched.
bool DisplayCursorPos(POINT* point) {
    if (cursorReadFails) return false;
    *point = cursor;
    return true;
}

// The shape itself is not kept, only whether there is one.
void DisplaySetCursor(uint32_t, BackendCursor shape) { cursorShown = shape != BACKEND_CURSOR_NONE; }

// The surface points into the record's own pixels, with rows one width apart. HeadlessResizeWindow
// may move that memory, and the new generation tells the holder that an earlier surface is out of
// date. A window with a side of 0 has no pixels and gives false.
bool DisplayWindowSurface(uint32_t id, BackendSurface* surface) {
    HeadlessWindow* record = Alive(id);
    if (!record || record->pixels.empty()) return false;
    *surface = BackendSurface{record->pixels.data(), record->width, record->height, record->width, record->generation};
    return true;
}

// Puts one rectangle of the window's pixels on the screen and records it as sent.
void Show(HeadlessWindow* record, const RECT& rect) {
    RECT shown;
    // A rectangle with nothing left after clipping is neither copied nor recorded, so
    // lastPresented holds clipped rectangles and may be shorter than the list sent.
    if (!RectClip(rect, record->width, record->height, &shown)) return;
    for (int y = (int)shown.top; y < (int)shown.bottom; y++) {
        size_t row = (size_t)y * record->width;
        // The right edge is exclusive: in a window 100 wide, row 3 of a rectangle from 10 to 20
        // copies the indexes 310 to 319. The clipping above keeps these inside both buffers, which
        // have the same size.
        std::copy(record->pixels.begin() + row + shown.left, record->pixels.begin() + row + shown.right,
                  record->shown.begin() + row + shown.left);
    }
    record->lastPresented.push_back(shown);
}

// A call with a count of 0 still counts as a present and empties the last record.
void DisplayPresent(uint32_t id, const RECT* rects, int count) {
    HeadlessWindow* record = Alive(id);
    if (!record || (count > 0 && !rects)) return;
    record->presents++;
    record->lastPresented.clear();
    // Set for a new, exposed or resized window. The caller's rectangles are then ignored, because
    // the whole window is sent and recorded as one rectangle.
    if (record->showWhole) {
        record->showWhole = false;
        Show(record, RECT{0, 0, record->width, record->height});
        return;
    }
    for (int i = 0; i < count; i++) Show(record, rects[i]);
}

// Called by user32 for each message box once HeadlessDisplayReset has registered it. The box is an
// ordinary window here, so its owner comes from its record and its button labels from its live
// children, in creation order.
void RecordMessageBox(HWND box, const char* text, const char* caption, UINT type) {
    HeadlessWindow* record = HeadlessWindowRecord((uint32_t)(uintptr_t)box);
    HeadlessMessageBox shown{record ? (HWND)(uintptr_t)record->owner : nullptr, text, caption, type, {}};
    for (const auto& control : windows) {
        if (control->alive && control->parent == (uint32_t)(uintptr_t)box && control->className == "Button") {
            shown.buttons.push_back(control->title);
        }
    }
    // The record is stored before the box is ended, so it is there whatever ending the box sets
    // off. With answerAtOnce off, the box stays open until something else answers it.
    messageBoxes.push_back(shown);
    if (answerAtOnce) EndDialog(box, IDOK);
}
}  // namespace

const DisplayBackend headlessDisplay = {
    .name = "headless",
    .open = DisplayOpen,
    .close = DisplayClose,
    .nowMs = DisplayNowMs,
    .wait = DisplayWait,
    .screenRect = DisplayScreenRect,
    .createWindow = DisplayCreateWindow,
    .destroyWindow = DisplayDestroyWindow,
    .isWindow = DisplayIsWindow,
    .clientSize = DisplayClientSize,
    .parentOf = DisplayParentOf,
    .findWindow = DisplayFindWindow,
    .foregroundWindow = DisplayForegroundWindow,
    .setForegroundWindow = DisplaySetForegroundWindow,
    .cursorPos = DisplayCursorPos,
    .setCursor = DisplaySetCursor,
    .windowSurface = DisplayWindowSurface,
    .present = DisplayPresent,
};

// The pointer stays valid while windows are added, since the list holds pointers to the records,
// but not after HeadlessDisplayReset.
HeadlessWindow* HeadlessWindowRecord(uint32_t id) {
    for (const auto& record : windows) {
        if (record->id == id) return record.get();
    }
    return nullptr;
}

// Shared by the layer's windows and the foreign ones of the tests; the caller must have checked
// the parent and the largest size.
uint32_t HeadlessAddWindow(const BackendWindowDesc& desc, bool ours) {
    uint32_t id = nextId;
    nextId += WINDOW_ID_STEP;
    auto record = std::make_unique<HeadlessWindow>();
    record->id = id;
    record->ours = ours;
    record->alive = true;
    record->className = desc.className ? desc.className : "";
    record->title = desc.title ? desc.title : "";
    record->role = desc.role;
    record->x = desc.x;
    record->y = desc.y;
    // Without this, a negative side would turn into a huge size_t in the buffer size below.
    record->width = std::max(desc.width, 0);
    record->height = std::max(desc.height, 0);
    record->parent = desc.parent;
    record->owner = desc.owner;
    record->pixels.assign((size_t)record->width * record->height, 0);
    // Both buffers must keep the same size, because Show copies between them by the same index.
    record->shown = record->pixels;
    record->generation = ++surfaceGeneration;
    record->showWhole = true;
    record->presents = 0;
    windows.push_back(std::move(record));
    return id;
}

// Works in two steps: first every window of the subtree is marked as gone, then the layer hears
// about those of ours. Whatever the layer does in answer thus finds the whole subtree gone
// already. A second call for the same window does nothing.
void HeadlessRemoveWindowTree(uint32_t id) {
    if (!Alive(id)) return;
    std::vector<uint32_t> removed{id};
    // Creation order puts every child after its parent, so one pass finds the whole subtree.
    for (const auto& record : windows) {
        if (record->alive && std::find(removed.begin(), removed.end(), record->parent) != removed.end()) {
            removed.push_back(record->id);
        }
    }
    std::vector<uint32_t> oursGone;
    for (uint32_t gone : removed) {
        HeadlessWindow* record = HeadlessWindowRecord(gone);
        if (record->ours) oursGone.push_back(gone);
        record->alive = false;
        if (foreground == gone) foreground = 0;
    }
    // Parents are reported before their children, as the list follows creation order.
    for (uint32_t gone : oursGone) LayerWindowGone(gone);
}

// The first pass looks only at full-screen and popup windows, the second at the rest. A popup
// created before a dialog is therefore still hit first. Within the window found, ChildAt picks the
// deepest child.
uint32_t HeadlessWindowAt(int x, int y) {
    // Topmost windows stack above all others, later windows above earlier ones.
    for (int pass = 0; pass < 2; pass++) {
        for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
            HeadlessWindow& top = **it;
            bool topmost = top.role == BACKEND_ROLE_FULL_SCREEN || top.role == BACKEND_ROLE_POPUP;
            if (!top.alive || top.parent || topmost != (pass == 0)) continue;
            if (x >= top.x && y >= top.y && x < top.x + top.width && y < top.y + top.height) {
                uint32_t child = ChildAt(top.id, x - top.x, y - top.y);
                return child ? child : top.id;
            }
        }
    }
    return 0;
}

// Adds up positions along the parents: a child at (10, 20) in a window at (100, 50) starts at
// (110, 70). Gone windows count too, so the answer holds after a destruction.
POINT HeadlessWindowOrigin(uint32_t id) {
    POINT origin{0, 0};
    while (HeadlessWindow* record = HeadlessWindowRecord(id)) {
        origin.x += record->x;
        origin.y += record->y;
        id = record->parent;
    }
    return origin;
}

// A child id brings its top-level window forward, and a window that is gone gives false and
// changes nothing. WM_ACTIVATEAPP is queued only when the foreground passes between ours and not
// ours; a switch between two of our windows sends none.
bool HeadlessMoveForeground(uint32_t id) {
    if (id && !Alive(id)) return false;
    uint32_t target = id ? TopLevelOf(id) : 0;
    // Both must be known before foreground changes, or the change of side could not be seen.
    bool wasOurs = IsOurs(foreground), nowOurs = IsOurs(target);
    foreground = target;
    if (wasOurs != nowOurs) {
        for (uint32_t window : HeadlessOurTopLevelWindows()) {
            LayerQueueInput((HWND)(uintptr_t)window, WM_ACTIVATEAPP, nowOurs ? 1 : 0, 0);
        }
    }
    return true;
}

// While a foreign window is in front the answer is 0 and keys are lost. With no foreground at all,
// the oldest root gets them, so a test need not activate a window first.
uint32_t HeadlessKeyboardTarget(void) {
    if (foreground) return IsOurs(foreground) ? foreground : 0;
    std::vector<uint32_t> roots = HeadlessOurRootWindows();
    return roots.empty() ? 0 : roots.front();
}

std::vector<uint32_t> HeadlessOurTopLevelWindows(void) {
    std::vector<uint32_t> found;
    for (const auto& record : windows) {
        if (record->alive && record->ours && !record->parent) found.push_back(record->id);
    }
    return found;
}

// Differs from the top-level list for a window of ours inside a foreign parent: that one is a
// root, though not top-level. A window whose parent is gone counts as a root as well.
std::vector<uint32_t> HeadlessOurRootWindows(void) {
    std::vector<uint32_t> found;
    for (const auto& record : windows) {
        if (record->alive && record->ours && !IsOurs(record->parent)) found.push_back(record->id);
    }
    return found;
}

void HeadlessSetCursorPosition(int x, int y) { cursor = POINT{x, y}; }

POINT HeadlessCursorPosition(void) { return cursor; }

// Frees all records, so no record pointer or surface may be used afterwards. It also registers the
// message box recorder, so message boxes are recorded only after a first reset.
void HeadlessDisplayReset(void) {
    screenWidth = 640;
    screenHeight = 480;
    windows.clear();
    nextId = FIRST_WINDOW_ID;
    foreground = 0;
    cursor = POINT{0, 0};
    cursorReadFails = false;
    cursorShown = true;
    messageBoxes.clear();
    answerAtOnce = true;
    WatchMessageBoxes(RecordMessageBox);
}

// Windows that exist keep their size and get no message; only later reads of the screen size see
// the change.
void HeadlessDisplaySetScreen(int width, int height) {
    screenWidth = std::max(width, 0);
    screenHeight = std::max(height, 0);
}

// The bench's view of the display.

HWND HeadlessAddForeignWindow(const char* className, const char* title, RECT rect, HWND parent) {
    uint32_t parentId = (uint32_t)(uintptr_t)parent;
    // A parent that is gone gives null, while no parent makes a top-level window.
    if (parentId && !Alive(parentId)) return nullptr;
    // Edges become a position and a size: (10, 20, 110, 70) gives 100 by 50 at (10, 20). The
    // dialog role keeps a foreign top-level window below full-screen windows and popups in
    // HeadlessWindowAt.
    BackendWindowDesc desc{className, title, parentId ? BACKEND_ROLE_CHILD : BACKEND_ROLE_DIALOG,
                           (int)rect.left, (int)rect.top, (int)(rect.right - rect.left),
                           (int)(rect.bottom - rect.top), parentId, 0};
    return (HWND)(uintptr_t)HeadlessAddWindow(desc, false);
}

// Takes the screen size of this moment, so a test must set the screen first.
HWND HeadlessAddRunningSaver(void) {
    return HeadlessAddForeignWindow("WindowsScreenSaverClass", "Screen Saver", RECT{0, 0, screenWidth, screenHeight},
                                    nullptr);
}

// If the window is gone by then, the event does nothing.
void HeadlessScheduleWindowDestroy(uint64_t atMs, HWND window) {
    uint32_t id = (uint32_t)(uintptr_t)window;
    HeadlessClockSchedule(atMs, [id] { HeadlessRemoveWindowTree(id); });
}

// Changes the foreground silently, to set up a test; HeadlessMoveForeground also queues the
// activation messages. A window that is gone leaves the foreground as it was.
void HeadlessSetForeground(HWND window) {
    uint32_t id = (uint32_t)(uintptr_t)window;
    if (!id || Alive(id)) foreground = id ? TopLevelOf(id) : 0;
}

HWND HeadlessForegroundWindow(void) { return (HWND)(uintptr_t)foreground; }

// Only the screen's copy is lost. The layer's pixels stay, so the next present brings the picture
// back without a redraw.
void HeadlessExposeWindow(HWND window) {
    HeadlessWindow* record = Alive((uint32_t)(uintptr_t)window);
    if (!record) return;
    std::fill(record->shown.begin(), record->shown.end(), LOST_PIXEL);
    record->showWhole = true;
}

// The old picture is dropped, not scaled or cropped. Gone windows and sides out of range give
// false and leave the record unchanged.
bool HeadlessResizeWindow(HWND window, int width, int height) {
    HeadlessWindow* record = Alive((uint32_t)(uintptr_t)window);
    if (!record || width < 0 || height < 0 || width > LARGEST_WINDOW_SIDE || height > LARGEST_WINDOW_SIDE) return false;
    record->width = width;
    record->height = height;
    record->pixels.assign((size_t)width * height, 0);
    record->shown.assign((size_t)width * height, LOST_PIXEL);
    record->generation = ++surfaceGeneration;
    record->showWhole = true;
    // Comes last, so that the layer finds the new size, buffer and generation in place. Foreign
    // windows have no counterpart in the layer.
    if (record->ours) LayerWindowResized(record->id, width, height);
    return true;
}

void HeadlessSetCursorPos(int x, int y) { HeadlessSetCursorPosition(x, y); }

void HeadlessFailCursorPos(bool fails) { cursorReadFails = fails; }

bool HeadlessCursorShown(void) { return cursorShown; }

std::vector<HeadlessMessageBox> HeadlessMessageBoxes(void) { return messageBoxes; }

void HeadlessAnswerMessageBoxesAtOnce(bool atOnce) { answerAtOnce = atOnce; }

// Includes windows already destroyed, in creation order, so a test can inspect them after a run.
std::vector<HWND> HeadlessCreatedWindows(void) {
    std::vector<HWND> found;
    for (const auto& record : windows) {
        if (record->ours) found.push_back((HWND)(uintptr_t)record->id);
    }
    return found;
}

// Also answers for a window that is gone. The rectangle of a child is relative to its parent's
// client area, not to the screen.
bool HeadlessGetWindowRecord(HWND window, HeadlessWindowInfo* info) {
    HeadlessWindow* record = HeadlessWindowRecord((uint32_t)(uintptr_t)window);
    if (!record || !info) return false;
    *info = HeadlessWindowInfo{window,
                               record->ours,
                               record->alive,
                               record->className,
                               record->title,
                               record->role,
                               RECT{record->x, record->y, record->x + record->width, record->y + record->height},
                               (HWND)(uintptr_t)record->parent,
                               (HWND)(uintptr_t)record->owner,
                               record->presents};
    return true;
}

std::vector<RECT> HeadlessLastPresentedRects(HWND window) {
    HeadlessWindow* record = HeadlessWindowRecord((uint32_t)(uintptr_t)window);
    return record ? record->lastPresented : std::vector<RECT>{};
}

int HeadlessPresentCount(HWND window) {
    HeadlessWindow* record = HeadlessWindowRecord((uint32_t)(uintptr_t)window);
    return record ? record->presents : 0;
}

// Gives what reached the screen, not what the layer has drawn since; lost areas hold LOST_PIXEL.
// Each output pointer may be null.
bool HeadlessShownPixels(HWND window, std::vector<uint32_t>* pixels, int* width, int* height) {
    HeadlessWindow* record = HeadlessWindowRecord((uint32_t)(uintptr_t)window);
    if (!record) return false;
    if (pixels) *pixels = record->shown;
    if (width) *width = record->width;
    if (height) *height = record->height;
    return true;
}
