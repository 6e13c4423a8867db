// The real plivox's configuration dialog on a real X server (an Xvfb of each test's own): the
// window and its two buttons as the user sees them (saved as dialog.png in the build
// directory), and the ways a user ends it with the keyboard and the mouse.
// GoogleTest before Xlib, whose macros (None, Bool) would clash with its names.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
// clang-format on

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/x11_session.h"
#include "tests/support/no_fonts.h"

namespace {
const char DIALOG_CLASS[] = "#32770";
const char CAPTION[] = "Plivox Screensaver Setup";
constexpr int START_MS = 5000;
constexpr int CLOSE_MS = 2000;
// Pixels are compared with these exactly, so a change in how the dialog paints its background or
// bevel makes the waits below time out.
const Rgb FACE = {212, 208, 200};
const Rgb HIGHLIGHT = {255, 255, 255};

// A window's place and size in root coordinates; window 0 stands for not found. A picture of the
// dialog starts at the dialog's own corner, so the dialog's x and y must be subtracted before a
// button's position is used in it.
struct Placed {
    Window window = 0;
    int x = 0, y = 0, width = 0, height = 0;  // on the screen
};

// Returns an empty Placed for window 0 or when the attributes can't be read. The position is
// translated to the root because the attributes give x and y relative to the parent, which for a
// button is not the root.
Placed Place(Display* display, Window window) {
    Placed placed;
    XWindowAttributes attributes;
    Window child;
    if (!window || !XGetWindowAttributes(display, window, &attributes)) return placed;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &placed.x, &placed.y, &child);
    placed.window = window;
    placed.width = attributes.width;
    placed.height = attributes.height;
    return placed;
}

// Two or more matches count as none, just as no match does, so a second dialog on the same server
// would keep a wait from succeeding.
Placed FindOne(Display* display, const char* className, const char* title) {
    std::vector<Window> found = FindWindows(display, className, title);
    return found.size() == 1 ? Place(display, found[0]) : Placed{};
}

// Counts text-like pixels within the button's rectangle, moved into the picture's coordinates.
// Dark means a channel sum below 200: the face sums to 212 + 208 + 200 = 620 and does not count,
// black sums to 0 and does.
int DarkPixels(const Picture& picture, const Placed& dialog, const Placed& button) {
    int count = 0;
    for (int y = button.y - dialog.y; y < button.y - dialog.y + button.height; y++) {
        for (int x = button.x - dialog.x; x < button.x - dialog.x + button.width; x++) {
            Rgb pixel = picture.At(x, y);
            if (pixel.red + pixel.green + pixel.blue < 200) count++;
        }
    }
    return count;
}

// A PNG of the picture: RGB rows in stored (uncompressed) deflate blocks.
uint32_t Crc(const std::vector<uint8_t>& bytes, size_t from) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = from; i < bytes.size(); i++) {
        crc ^= bytes[i];
        // The subtraction makes a mask without a branch: all ones when the low bit is set, so the
        // polynomial is applied, and zero otherwise.
        for (int bit = 0; bit < 8; bit++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// Most significant byte first, as PNG stores its integers and zlib its checksum.
void Big32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

// The length covers the data alone, while the checksum covers type and data. That is why start is
// taken after the length is written and before the type.
void Chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
    Big32(png, (uint32_t)data.size());
    size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    Big32(png, Crc(png, start));
}

bool SavePng(const Picture& picture, const std::string& path) {
    std::vector<uint8_t> raw;
    for (int y = 0; y < picture.height; y++) {
        raw.push_back(0);  // no filter
        for (int x = 0; x < picture.width; x++) {
            Rgb pixel = picture.At(x, y);
            raw.insert(raw.end(), {uint8_t(pixel.red), uint8_t(pixel.green), uint8_t(pixel.blue)});
        }
    }
    std::vector<uint8_t> zlib = {0x78, 0x01};
    uint32_t a = 1, b = 0;
    // Adler-32 over the uncompressed rows, filter bytes included. The order matters: b adds the a
    // that has just been updated.
    for (uint8_t byte : raw) a = (a + byte) % 65521, b = (b + a) % 65521;
    // A stored block holds at most 65535 bytes because its length field has 16 bits. For example,
    // 70000 bytes become a block of 65535 and a last one of 4465. The test for at == 0 gives empty
    // data one block too, since the stream needs a final one.
    for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        size_t length = std::min<size_t>(65535, raw.size() - at);
        zlib.push_back(at + length >= raw.size() ? 1 : 0);
        // Deflate wants the length low byte first, followed by its complement, unlike the
        // big-endian fields written by Big32.
        zlib.insert(zlib.end(), {uint8_t(length), uint8_t(length >> 8), uint8_t(~length), uint8_t(~length >> 8)});
        zlib.insert(zlib.end(), raw.begin() + at, raw.begin() + at + length);
        if (raw.empty()) break;
    }
    Big32(zlib, (b << 16) | a);
    std::vector<uint8_t> header;
    Big32(header, picture.width);
    Big32(header, picture.height);
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", zlib);
    Chunk(png, "IEND", {});
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) return false;
    bool written = fwrite(png.data(), 1, png.size(), file) == png.size();
    // The file is closed even after a short write, and a failing close counts as failure because
    // buffered bytes may reach the disk only then.
    return fclose(file) == 0 && written;
}

// Takes screen coordinates. The pointer moves first because the server sends a button press to the
// window under it. The last argument of each call is a delay, and CurrentTime is 0, so there is
// none.
void ClickAt(Display* display, int x, int y) {
    XTestFakeMotionEvent(display, 0, x, y, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
}

// Gives 0 when the window has no such hint, which is what the case without an owner expects.
Window TransientFor(Display* display, Window window) {
    Window owner = 0;
    return XGetTransientForHint(display, window, &owner) ? owner : 0;
}

struct Shown {
    Placed dialog, ok, cancel;
};

// Waits for the dialog and both buttons to be drawn: the face, the raised bevel and the text.
bool WaitForDialog(Display* display, Shown* shown, Picture* picture) {
    // Every attempt looks up the windows and reads the picture afresh, so on success shown and
    // picture belong to the same attempt. After a timeout they hold whatever the last attempts
    // left.
    return WaitUntil(
        [&] {
            shown->dialog = FindOne(display, DIALOG_CLASS, CAPTION);
            shown->ok = FindOne(display, "Button", "OK");
            shown->cancel = FindOne(display, "Button", "Cancel");
            if (!shown->dialog.window || !shown->ok.window || !shown->cancel.window) return false;
            *picture = ReadWindow(display, shown->dialog.window);
            if (picture->width != shown->dialog.width) return false;
            // The face shows near the dialog's corner, the highlight at OK's top left corner, and
            // dark pixels stand for the captions. Cancel must have more of them than OK, having
            // six letters against two, so a half-drawn Cancel keeps the wait going.
            return picture->At(2, 2) == FACE &&
                   picture->At(shown->ok.x - shown->dialog.x, shown->ok.y - shown->dialog.y) == HIGHLIGHT &&
                   DarkPixels(*picture, shown->dialog, shown->ok) > 10 &&
                   DarkPixels(*picture, shown->dialog, shown->cancel) > DarkPixels(*picture, shown->dialog, shown->ok);
        },
        START_MS);
}

// GoogleTest builds a new fixture for each test, so no windows or focus carry over from one test
// to another; within one test, successive savers share the server.
struct OnXvfb : ::testing::Test {
    XvfbSession server{640, 480};
    void SetUp() override { ASSERT_TRUE(server.ok()) << "Xvfb did not start"; }
};

TEST_F(OnXvfb, ConfigurationDialogShowsTwoButtonsBelowAnEmptyFace) {
    PlivoxProcess saver(server.name(), {"/c"});
    Shown shown;
    Picture picture;
    ASSERT_TRUE(WaitForDialog(server.display(), &shown, &picture)) << saver.Stderr();
    EXPECT_TRUE(SavePng(picture, std::string(PLIVOX_BINARY_DIR) + "/dialog.png"));
    // Same size, on one row in the lower part, OK on the left.
    EXPECT_EQ(shown.ok.width, shown.cancel.width);
    EXPECT_EQ(shown.ok.height, shown.cancel.height);
    EXPECT_EQ(shown.ok.y, shown.cancel.y);
    EXPECT_LT(shown.ok.x + shown.ok.width, shown.cancel.x);
    EXPECT_GT(shown.ok.y - shown.dialog.y, shown.dialog.height * 3 / 4);
    // Above the buttons the face is all there is.
    int rows = shown.ok.y - shown.dialog.y;
    // The count runs over the whole picture and must reach the area above the buttons. With a
    // dialog 300 wide and OK starting 120 down, that is 36000 pixels.
    EXPECT_EQ(CountColour(picture, FACE) >= shown.dialog.width * rows, true);
    PressKey(server.display(), XK_Escape);
    EXPECT_EQ(saver.WaitExit(CLOSE_MS), 0);
}

// Without any font (a fontconfig that knows no font directory) the dialog says so in one line
// on standard error and shows what it can: the face and both buttons, without text; Esc still
// ends it with 0.
TEST_F(OnXvfb, WithoutFontsTheDialogShowsWithoutTextAndSaysSo) {
    // Declared before the saver, so it is destroyed after it and outlives the process that uses
    // it.
    NoFontsConfig noFonts;
    ASSERT_TRUE(noFonts.ok());
    PlivoxProcess saver(server.name(), {"/c"}, {noFonts.Environment()});
    Shown shown;
    Picture picture;
    // WaitForDialog can't serve here, as it waits for dark caption pixels. Instead the highlight
    // of both buttons shows that each has been drawn.
    bool drawn = WaitUntil(
        [&] {
            shown.dialog = FindOne(server.display(), DIALOG_CLASS, CAPTION);
            shown.ok = FindOne(server.display(), "Button", "OK");
            shown.cancel = FindOne(server.display(), "Button", "Cancel");
            if (!shown.dialog.window || !shown.ok.window || !shown.cancel.window) return false;
            picture = ReadWindow(server.display(), shown.dialog.window);
            return picture.width == shown.dialog.width && picture.At(2, 2) == FACE &&
                   picture.At(shown.ok.x - shown.dialog.x, shown.ok.y - shown.dialog.y) == HIGHLIGHT &&
                   picture.At(shown.cancel.x - shown.dialog.x, shown.cancel.y - shown.dialog.y) == HIGHLIGHT;
        },
        START_MS);
    EXPECT_TRUE(drawn) << saver.Stderr();
    // Inside the bevels of the buttons only the face.
    for (const Placed& button : {shown.ok, shown.cancel}) {
        Placed inside = button;
        // Two pixels come off every side, so a button of 75 by 23 is searched over 71 by 19 and
        // its dark bevel edges are left out.
        inside.x += 2, inside.y += 2, inside.width -= 4, inside.height -= 4;
        EXPECT_EQ(DarkPixels(picture, shown.dialog, inside), 0) << "text drawn without a font";
    }
    PressKey(server.display(), XK_Escape);
    EXPECT_EQ(saver.WaitExit(CLOSE_MS), 0);
    std::string message = saver.Stderr();
    EXPECT_NE(message.find("plivox: fontconfig finds no font"), std::string::npos) << message;
    // Exactly one newline, so a second message, or the same one repeated for each window, fails
    // the test.
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
}

TEST_F(OnXvfb, KeysAndClicksEndTheDialog) {
    struct Way {
        const char* name;
        std::function<void(Display*, const Shown&)> act;
    };
    // Each way gets the placed windows, since clicks need the middle of a button in screen
    // coordinates and the close request needs the dialog's window.
    const Way ways[] = {
        {"Tab then Enter", [](Display* d, const Shown&) { PressKey(d, XK_Tab), PressKey(d, XK_Return); }},
        {"Esc", [](Display* d, const Shown&) { PressKey(d, XK_Escape); }},
        {"a click on Cancel",
         [](Display* d, const Shown& s) {
             ClickAt(d, s.cancel.x + s.cancel.width / 2, s.cancel.y + s.cancel.height / 2);
         }},
        {"a click on OK",
         [](Display* d, const Shown& s) { ClickAt(d, s.ok.x + s.ok.width / 2, s.ok.y + s.ok.height / 2); }},
        {"the window manager's close", [](Display* d, const Shown& s) { AskToClose(d, s.dialog.window); }},
    };
    // Every way has a process of its own on the shared server. The dialog must be gone at the end
    // of a round, or the next FindOne could see two.
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        PlivoxProcess saver(server.name(), {"/c"});
        Shown shown;
        Picture picture;
        ASSERT_TRUE(WaitForDialog(server.display(), &shown, &picture)) << saver.Stderr();
        way.act(server.display(), shown);
        EXPECT_EQ(saver.WaitExit(CLOSE_MS), 0) << saver.Stderr();
        EXPECT_TRUE(FindWindows(server.display(), DIALOG_CLASS, nullptr).empty());
    }
}
// The dialog is transient for its owner, another program's window: the focused one when no
// handle is given, else the one named. A handle that names no window shows nothing.
TEST_F(OnXvfb, DialogIsTransientForItsOwner) {
    Display* display = server.display();
    Window focused = XCreateSimpleWindow(display, server.root(), 300, 200, 200, 100, 0, 0, 0);
    Window named = XCreateSimpleWindow(display, server.root(), 300, 320, 200, 100, 0, 0, 0);
    XMapWindow(display, focused);
    XMapWindow(display, named);
    // The windows must be viewable before the focus is set below, because X answers XSetInputFocus
    // on an unviewable window with an error.
    XSync(display, False);
    struct Case {
        std::vector<std::string> arguments;
        Window owner;
    };
    // Without a handle, with or without /c, the focused window is the owner; a decimal window id
    // names another one; a handle of 0 means no owner at all.
    const Case cases[] = {{{}, focused}, {{"/c"}, focused}, {{"/c", std::to_string(named)}, named}, {{"/c:0"}, 0}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.arguments.empty() ? "no argument" : test.arguments.back());
        // Set again in each round because the previous dialog may have taken the focus. The sync
        // makes sure the server has applied it before the saver starts and looks for its owner.
        XSetInputFocus(display, focused, RevertToParent, CurrentTime);
        XSync(display, False);
        PlivoxProcess saver(server.name(), test.arguments);
        Shown shown;
        Picture picture;
        ASSERT_TRUE(WaitForDialog(display, &shown, &picture)) << saver.Stderr();
        EXPECT_EQ(TransientFor(display, shown.dialog.window), test.owner);
        PressKey(display, XK_Escape);
        EXPECT_EQ(saver.WaitExit(CLOSE_MS), 0) << saver.Stderr();
    }
    // An id well past the two windows made here. No key is pressed this time: the run has to end
    // by itself with 0.
    PlivoxProcess saver(server.name(), {"/c", std::to_string(named + 0x100000)});
    EXPECT_EQ(saver.WaitExit(CLOSE_MS), 0) << saver.Stderr();
    EXPECT_TRUE(FindWindows(display, DIALOG_CLASS, nullptr).empty());
}
}  // namespace
