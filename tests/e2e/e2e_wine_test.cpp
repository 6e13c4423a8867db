// PLIVOX.SCR, the Windows build, on a real Win32 implementation: Wine on an Xvfb of each test's
// own. Full screen (coverage, exact gradient, four balls, the 4-pixel rule, a key, a second
// instance), a preview in a window of the test host (frames read inside the saver's process by
// the host's hook library), the configuration dialog owned by the host, the password change on
// the NT family, bad command lines, and the picture of the Linux build against the Windows one.
// The Windows build folder is named by PLIVOX_WINDOWS_BUILD; without it every case skips.
// GoogleTest before Xlib, whose macros (None, Bool) would clash with its names.
#include <gtest/gtest.h>
// clang-format off
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
// clang-format on
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gdi32/gdi32_internal.h"
#include "testing/headless.h"
#include "tests/e2e/wine_session.h"
#include "tests/e2e/x11_session.h"

namespace {
// Wine names the X windows of a program after its file.
const char WINE_CLASS[] = "plivox.scr";
// The window title that, with WINE_CLASS, picks out the saver's full-screen window among the X
// windows.
const char FULLSCREEN_TITLE[] = "Screen Saver";
// The limit for anything that waits on Wine to start a program or on a picture to appear, in
// milliseconds.
constexpr int START_MS = 15000;
// A plain sleep for the cases where the expected result is that nothing happens, so that there is
// no event to wait for.
constexpr int SETTLE_MS = 700;
// The size of a ball picture and its mask. The pixel vectors are indexed with BALL_WIDTH as the
// row length, so both must match the bitmaps: 38 * 39 = 1482 pixels.
constexpr int BALL_WIDTH = 38, BALL_HEIGHT = 39;

// The main colour of each ball picture: blue, green, magenta, orange.
const Rgb BALL_COLOURS[] = {{158, 226, 255}, {0, 255, 0}, {255, 0, 255}, {253, 106, 46}};

// Wine maps drive Z: to the Unix root, so an absolute path such as /tmp/a becomes Z:\tmp\a. A
// relative path would not translate this way.
std::string WindowsPath(const std::string& path) {
    std::string windows = "Z:" + path;
    for (char& c : windows) c = c == '/' ? '\\' : c;
    return windows;
}

// Counts pixels of each ball's exact main colour over the whole picture. A ball may be partly
// covered and still pass: 20 pixels are enough, 19 are not. FindDisc is the stricter test.
bool AllBallsVisible(const Picture& picture) {
    for (const Rgb& colour : BALL_COLOURS) {
        if (CountColour(picture, colour) < 20) return false;
    }
    return true;
}

// Every row is the gradient's colour for the picture's height, but for at most the four balls'
// widths of other pixels; "" or the first row that is not.
std::string GradientFault(const Picture& picture) {
    for (int y = 0; y < picture.height; y++) {
        // The expected colour depends on the picture's own height, so the same check serves the
        // 480-row screen and the 150-row preview.
        const Rgb expected = GradientRow(y, picture.height);
        int others = 0;
        for (int x = 0; x < picture.width; x++) others += !(picture.At(x, y) == expected);
        // The limit is 4 * 38 = 152 pixels: a row with 152 others passes, one with 153 is
        // reported. Where the others lie in the row does not matter. A picture without rows gives
        // "", so a caller has to check the size itself.
        if (others > 4 * BALL_WIDTH) {
            std::ostringstream text;
            text << "row " << y << ": " << others << " pixels are not (" << expected.red << ", " << expected.green
                 << ", " << expected.blue << ")";
            return text.str();
        }
    }
    return "";
}

// Members are destroyed in reverse order, so the prefix goes before the X server it was made for;
// a test's own processes, being locals of the test body, go before both.
struct WineOnXvfb : ::testing::Test {
    XvfbSession server{640, 480};
    std::unique_ptr<WinePrefix> prefix;
    std::string build;

    void SetUp() override {
        // A skip or a failed assertion here keeps GoogleTest from running the test body, so tests
        // may use prefix without checking it. The server comes first because the prefix needs its
        // display name.
        build = WindowsBuildFolder();
        if (build.empty()) GTEST_SKIP() << "PLIVOX_WINDOWS_BUILD names no Windows build folder";
        ASSERT_TRUE(server.ok()) << "Xvfb did not start";
        prefix = std::make_unique<WinePrefix>(server.name());
        ASSERT_TRUE(prefix->ok()) << "no Wine prefix in " << build;
        // A known starting point for the pointer, set before any saver runs; the movement test
        // counts its pixels from (100, 100).
        MovePointer(server.display(), 100, 100);
    }
    std::string Saver() const { return build + "/PLIVOX.SCR"; }
    std::unique_ptr<WineProcess> Start(const std::vector<std::string>& arguments) {
        return std::make_unique<WineProcess>(*prefix, Saver(), arguments);
    }
    // Returns 0 when no matching window appears within START_MS, which callers turn into a
    // failure; otherwise the first match.
    Window WaitForFullScreen() {
        Window found = 0;
        WaitUntil(
            [&] {
                std::vector<Window> windows = FindWindows(server.display(), WINE_CLASS, FULLSCREEN_TITLE);
                if (windows.empty()) return false;
                found = windows[0];
                return true;
            },
            START_MS);
        return found;
    }
    // Reads the root window, that is, what the screen shows, until it looks like a finished saver
    // frame. When time runs out it returns the last picture read, so a test that relies on the
    // content has to check it again.
    Picture WaitForPicture() {
        Picture picture;
        WaitUntil(
            [&] {
                picture = ReadWindow(server.display(), server.root());
                // The top row is judged by its most common colour, because balls may cover part of
                // it: at most 152 of 640 pixels.
                return MostCommonInRow(picture, 0) == (Rgb{5, 35, 145}) && AllBallsVisible(picture);
            },
            START_MS);
        return picture;
    }
};

TEST_F(WineOnXvfb, FullScreenShowsTheExactGradientAndTheFourBallsOverTheWholeScreen) {
    auto saver = Start({"/s"});
    Window window = WaitForFullScreen();
    ASSERT_NE(window, 0u) << "no window of class and title \"Screen Saver\"";
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(server.display(), window, &attributes));
    EXPECT_EQ(attributes.width, 640);
    EXPECT_EQ(attributes.height, 480);
    Picture picture = WaitForPicture();
    EXPECT_TRUE(AllBallsVisible(picture));
    EXPECT_EQ(GradientFault(picture), "");
    EXPECT_EQ(picture.At(320, 479), GradientRow(479, 480));
}

TEST_F(WineOnXvfb, AMoveOfFourPixelsKeepsItAndAMoveOfFiveEndsItWithZero) {
    auto saver = Start({"/s"});
    ASSERT_NE(WaitForFullScreen(), 0u);
    WaitForPicture();
    // From x 100 to 104 is exactly the 4 pixels that must still be tolerated.
    MovePointer(server.display(), 104, 100);
    usleep(SETTLE_MS * 1000);
    EXPECT_TRUE(saver->Running()) << "a move of 4 pixels ended it";
    // Five pixels from the last position, 104, and nine from the first, 100.
    MovePointer(server.display(), 109, 100);
    EXPECT_EQ(saver->WaitExit(5000), 0);
}

TEST_F(WineOnXvfb, AKeyEndsItWithZero) {
    auto saver = Start({"/s"});
    ASSERT_NE(WaitForFullScreen(), 0u);
    WaitForPicture();
    PressKey(server.display(), XK_a);
    EXPECT_EQ(saver->WaitExit(5000), 0);
}

TEST_F(WineOnXvfb, ASecondFullScreenSaverExitsWithZeroAndLeavesOneWindow) {
    auto first = Start({"/s"});
    ASSERT_NE(WaitForFullScreen(), 0u);
    WaitForPicture();
    // Started only after the first saver has its window and picture, so which of the two must give
    // way is certain.
    auto second = Start({"/s"});
    EXPECT_EQ(second->WaitExit(START_MS), 0);
    EXPECT_EQ(FindWindows(server.display(), WINE_CLASS, FULLSCREEN_TITLE).size(), 1u);
    // The second one must not only leave but also leave the first alone.
    EXPECT_TRUE(first->Running());
}

TEST_F(WineOnXvfb, PasswordChangeOnTheNtFamilyShowsNothingAndEndsWithZero) {
    auto saver = Start({"/a"});
    EXPECT_EQ(saver->WaitExit(START_MS), 0);
    EXPECT_TRUE(FindWindows(server.display(), WINE_CLASS, nullptr).empty());
}

TEST_F(WineOnXvfb, BadCommandLinesEndWithZeroAndShowNothingLasting) {
    for (const char* line : {"/x", "//s", "/p abc", "/p", "/p 0", "/p 0x1e00003"}) {
        SCOPED_TRACE(line);
        std::istringstream words(line);
        std::vector<std::string> arguments;
        // Splits at blanks, so "/p abc" is passed as two arguments and "/p" as one.
        for (std::string word; words >> word;) arguments.push_back(word);
        auto saver = Start(arguments);
        EXPECT_EQ(saver->WaitExit(START_MS), 0);
        // Looked up after the process has ended, so this is about windows left behind, not about
        // one shown for a moment.
        EXPECT_TRUE(FindWindows(server.display(), WINE_CLASS, nullptr).empty());
    }
}

// The test host's window, with the saver started with the switch and its handle.
struct HostedSaver {
    std::unique_ptr<WineProcess> host;
    // The host's window handle as a number, taken from its first output line; 0 means that the
    // line did not come or was a different one. This is a Win32 handle, not an X window id.
    unsigned long window = 0;
    std::string frames;

    HostedSaver(const WinePrefix& prefix, const std::string& build, const std::string& saver, const char* option,
                int width, int height) {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array.
        // If it fails, frames stays empty and the destructor removes nothing.
        char folder[] = "/tmp/plivox-frames-XXXXXX";
        frames = mkdtemp(folder) ? folder : "";
        host = std::make_unique<WineProcess>(prefix, build + "/plivox_test_host.exe",
                                             std::vector<std::string>{WindowsPath(saver), option,
                                                                      std::to_string(width), std::to_string(height),
                                                                      WindowsPath(frames)});
        std::string line = host->ReadLine(START_MS);
        // rfind with position 0 tests for a prefix. "window 1234" gives 1234, the text after the
        // seven characters of "window ".
        if (line.rfind("window ", 0) == 0) window = std::stoul(line.substr(7));
    }
    ~HostedSaver() {
        // The host is asked to quit and waited for before its frame folder is removed, since it is
        // given that folder to write to.
        host->WriteLine("quit");
        host->WaitExit(5000);
        if (!frames.empty()) std::system(("rm -rf '" + frames + "'").c_str());
    }
    // One line out, one line back. Every command's answer has to be read before the next is sent,
    // or answers and commands would no longer pair up.
    std::string Ask(const std::string& command, int timeoutMs = 5000) {
        host->WriteLine(command);
        return host->ReadLine(timeoutMs);
    }
    std::string FramePath(int index) const { return frames + "/frame-" + std::to_string(index) + ".raw"; }
    bool HasFrame(int index) const {
        struct stat info;
        return stat(FramePath(index).c_str(), &info) == 0;
    }
    // A frame file holds width and height as two 32-bit integers, then four bytes per pixel: 8 +
    // 200 * 150 * 4 = 120008 bytes for the preview test.
    Picture Frame(int index) const {
        Picture picture;
        std::ifstream file(FramePath(index), std::ios::binary);
        int32_t size[2] = {0, 0};
        file.read((char*)size, sizeof size);
        std::vector<uint32_t> pixels((size_t)size[0] * size[1]);
        file.read((char*)pixels.data(), (std::streamsize)(pixels.size() * 4));
        // A failed stream stays failed, so this one check covers opening the file and both reads.
        // A missing or short file gives a Picture with no pixels filled in.
        if (!file) return picture;
        picture.width = size[0];
        picture.height = size[1];
        for (uint32_t pixel : pixels)
            picture.pixels.push_back({(int)(pixel >> 16) & 0xFF, (int)(pixel >> 8) & 0xFF, (int)pixel & 0xFF});
        return picture;
    }
};

TEST_F(WineOnXvfb, PreviewPresentsFramesOfTheHostsClientIgnoresInputAndEndsWithItsWindow) {
    const int width = 200, height = 150;
    HostedSaver hosted(*prefix, build, Saver(), "/p ", width, height);
    ASSERT_NE(hosted.window, 0u) << "the test host did not start";
    std::string hooked;
    WaitUntil(
        [&] {
            // Asked repeatedly, because the host reports its own window before the saver it starts
            // need have created the preview in it.
            hooked = hosted.Ask("hook");
            return hooked == "hooked";
        },
        START_MS);
    ASSERT_EQ(hooked, "hooked") << "no 'Preview' window in the host's window";
    ASSERT_TRUE(WaitUntil([&] { return hosted.HasFrame(20); }, START_MS)) << "no preview frames";
    for (int index : {10, 20}) {
        Picture frame = hosted.Frame(index);
        ASSERT_EQ(frame.width, width);
        ASSERT_EQ(frame.height, height);
        EXPECT_EQ(GradientFault(frame), "") << "frame " << index;
    }
    // One ball can hide another in a single frame, so it is enough that one of the eleven frames
    // 10 to 20 shows all four.
    bool allBalls = false;
    for (int index = 10; index <= 20 && !allBalls; index++) allBalls = AllBallsVisible(hosted.Frame(index));
    EXPECT_TRUE(allBalls) << "no frame shows the four balls";

    // Input over the host's window leaves the preview running.
    MovePointer(server.display(), 60, 60);
    // A jump of 100 pixels across and 60 down, far beyond the 4 pixels that a full-screen saver
    // tolerates.
    MovePointer(server.display(), 160, 120);
    PressKey(server.display(), XK_a);
    usleep(SETTLE_MS * 1000);
    EXPECT_EQ(hosted.Ask("status"), "running");
    // Finds the first frame not yet written after the input and waits for three beyond it. If 57
    // is the first missing one, frame 60 must appear, which proves that drawing went on.
    int later = 21;
    while (hosted.HasFrame(later)) later++;
    EXPECT_TRUE(WaitUntil([&] { return hosted.HasFrame(later + 3); }, 5000)) << "the frames stopped after input";

    // Measured from the moment DestroyWindow returns: without a window manager Wine takes about
    // 2 s to destroy a top-level window.
    std::istringstream ended(hosted.Ask("destroy", 10000));
    std::string word;
    // The answer has the form "ended", milliseconds, exit code. Both numbers keep -1 when the
    // answer is empty or stops after the word, so the checks below fail instead of passing on a
    // zero.
    long endedMs = -1, code = -1;
    ended >> word >> endedMs >> code;
    EXPECT_EQ(word, "ended");
    EXPECT_GE(endedMs, 0) << "the preview did not end with its window";
    EXPECT_LT(endedMs, 1000);
    EXPECT_EQ(code, 0);
}

TEST_F(WineOnXvfb, ConfigurationDialogIsOwnedByTheHostWindowAndEscOrEnterEndIt) {
    for (KeySym key : {XK_Escape, XK_Return}) {
        SCOPED_TRACE(key == XK_Escape ? "Esc" : "Enter");
        // A fresh host and saver for each key; the destructor ends them before the next pass.
        HostedSaver hosted(*prefix, build, Saver(), "/c:", 200, 150);
        ASSERT_NE(hosted.window, 0u) << "the test host did not start";
        std::string owner;
        WaitUntil(
            [&] {
                owner = hosted.Ask("owner");
                // "owner 0" is taken as no owned dialog yet and an empty line as no answer in
                // time; both mean to ask again.
                return owner != "owner 0" && !owner.empty();
            },
            START_MS);
        EXPECT_EQ(owner, "owner " + std::to_string(hosted.window));
        std::vector<Window> dialogs;
        WaitUntil(
            [&] {
                dialogs = FindWindows(server.display(), WINE_CLASS, "Plivox Screensaver Setup");
                return !dialogs.empty();
            },
            START_MS);
        ASSERT_FALSE(dialogs.empty()) << "the dialog is not shown";
        XWindowAttributes attributes;
        ASSERT_TRUE(XGetWindowAttributes(server.display(), dialogs[0], &attributes));
        // With no window manager the dialog's position relative to its parent is its position on
        // the screen. The pointer goes to the middle of its width and a third of its height: a 300
        // by 240 dialog at (100, 80) gives (250, 160).
        MovePointer(server.display(), attributes.x + attributes.width / 2, attributes.y + attributes.height / 3);
        usleep(SETTLE_MS * 1000);
        PressKey(server.display(), key);
        std::string status;
        WaitUntil(
            [&] {
                status = hosted.Ask("status");
                return status != "running";
            },
            5000);
        EXPECT_EQ(status, "exited 0");
    }
}

// The pixels of a ball picture and of the mask, through the layer this test links.
struct BallPictures {
    std::vector<uint32_t> mask;
    // In the order of BALL_COLOURS: blue, green, magenta, orange.
    std::vector<std::vector<uint32_t>> balls;
};

BallPictures LoadBallPictures() {
    BallPictures pictures;
    auto pixels = [](const char* name) {
        std::vector<uint32_t> result;
        HBITMAP bitmap = LoadBitmapA(GetModuleHandleA(nullptr), name);
        BackendSurface surface{};
        if (bitmap && GdiBitmapPixels(bitmap, &surface))
            result.assign(surface.pixels, surface.pixels + (size_t)surface.width * surface.height);
        // The pixels have been copied into result by now, so the bitmap can go. A bitmap that does
        // not load leaves result empty.
        if (bitmap) DeleteObject(bitmap);
        return result;
    };
    pictures.mask = pixels("mask");
    for (const char* name : {"ballblu", "ballgrn", "ballmag", "ballora"}) pictures.balls.push_back(pixels(name));
    return pictures;
}

// Red is in bits 16 to 23, green in 8 to 15, blue in 0 to 7: 0x9EE2FF gives (158, 226, 255). The
// top byte is ignored.
Rgb ToRgb(uint32_t pixel) { return {(int)(pixel >> 16) & 0xFF, (int)(pixel >> 8) & 0xFF, (int)pixel & 0xFF}; }

// Where the ball's disc (the pixels where its mask is black) lies whole in the picture; x -1
// when it is nowhere, or covered in part.
std::pair<int, int> FindDisc(const Picture& picture, const BallPictures& pictures, size_t ball) {
    // Offsets of the disc's pixels from the corner of the ball's box. Only these are compared, so
    // the background showing in the box's corners does not matter.
    std::vector<std::pair<int, int>> disc;
    for (int y = 0; y < BALL_HEIGHT; y++)
        for (int x = 0; x < BALL_WIDTH; x++)
            if (pictures.mask[(size_t)y * BALL_WIDTH + x] == 0) disc.push_back({x, y});
    const std::vector<uint32_t>& colours = pictures.balls[ball];
    // Only positions with the whole box inside the picture are tried: 603 * 442 on a 640 by 480
    // screen. Leaving at the first wrong pixel keeps that affordable. The result is the corner of
    // the box, not of the disc.
    for (int top = 0; top + BALL_HEIGHT <= picture.height; top++) {
        for (int left = 0; left + BALL_WIDTH <= picture.width; left++) {
            bool matches = true;
            for (const auto& [x, y] : disc) {
                if (!(picture.At(left + x, top + y) == ToRgb(colours[(size_t)y * BALL_WIDTH + x]))) {
                    matches = false;
                    break;
                }
            }
            if (matches) return {left, top};
        }
    }
    return {-1, -1};
}

bool InsideABox(int x, int y, const std::vector<std::pair<int, int>>& boxes) {
    for (const auto& [left, top] : boxes)
        if (x >= left && x < left + BALL_WIDTH && y >= top && y < top + BALL_HEIGHT) return true;
    return false;
}

// The two pictures agree on every pixel outside the balls' boxes, and each picture shows every
// ball's disc whole; "" or the first difference.
std::string PictureDifference(const Picture& linux, const Picture& windows, const BallPictures& pictures) {
    if (linux.width != windows.width || linux.height != windows.height) return "the screens differ in size";
    // Balls stand at different places in the two pictures, so the boxes of both go into one list
    // and a pixel under a box from either is left out of the comparison.
    std::vector<std::pair<int, int>> boxes;
    for (const Picture* picture : {&linux, &windows}) {
        for (size_t ball = 0; ball < pictures.balls.size(); ball++) {
            std::pair<int, int> at = FindDisc(*picture, pictures, ball);
            if (at.first < 0)
                return std::string(picture == &linux ? "plivox" : "PLIVOX.SCR") + " does not show the disc of ball " +
                       std::to_string(ball) + " whole";
            boxes.push_back(at);
        }
    }
    for (int y = 0; y < linux.height; y++) {
        for (int x = 0; x < linux.width; x++) {
            if (InsideABox(x, y, boxes) || linux.At(x, y) == windows.At(x, y)) continue;
            const Rgb a = linux.At(x, y), b = windows.At(x, y);
            std::ostringstream text;
            text << "row " << y << " differs first at x " << x << ": plivox (" << a.red << ", " << a.green << ", "
                 << a.blue << "), PLIVOX.SCR (" << b.red << ", " << b.green << ", " << b.blue << ")";
            return text.str();
        }
    }
    return "";
}

TEST_F(WineOnXvfb, BothBuildsDrawTheSamePicture) {
    const BallPictures pictures = LoadBallPictures();
    ASSERT_EQ(pictures.mask.size(), (size_t)BALL_WIDTH * BALL_HEIGHT);
    // Each picture is taken when no two balls overlap (their discs are then found whole); the
    // balls start together in the top-left corner and part within a few seconds.
    auto takePicture = [&](const std::function<Picture()>& read) {
        // When time runs out the last picture is returned as it is; PictureDifference then names
        // the ball whose disc is not whole.
        Picture picture;
        WaitUntil(
            [&] {
                picture = read();
                for (size_t ball = 0; ball < pictures.balls.size(); ball++)
                    if (FindDisc(picture, pictures, ball).first < 0) return false;
                return true;
            },
            START_MS);
        return picture;
    };
    Picture linux;
    {
        // The block ends this saver before the Windows one starts, because both draw on the same
        // server and the root window is read for each.
        PlivoxProcess saver(server.name(), {"/s"});
        linux = takePicture([&] { return ReadWindow(server.display(), server.root()); });
        PressKey(server.display(), XK_a);
        ASSERT_EQ(saver.WaitExit(5000), 0);
    }
    auto windows = Start({"/s"});
    ASSERT_NE(WaitForFullScreen(), 0u);
    Picture wine = takePicture([&] { return ReadWindow(server.display(), server.root()); });
    EXPECT_EQ(PictureDifference(linux, wine, pictures), "");
    // Agreement alone would also hold if both builds drew the same wrong gradient, so one picture
    // is checked against the computed colours too.
    EXPECT_EQ(GradientFault(wine), "");
}
}  // namespace
