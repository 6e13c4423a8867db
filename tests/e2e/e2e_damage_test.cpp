// The real plivox on Xvfb while the x11 backend presents only the damage of each frame: what the
// screen shows stays the gradient with four balls and nothing left behind where the balls were,
// with and without MIT-SHM, also after another window covered the saver and went away.
// GoogleTest before Xlib, whose macros (None, Bool) would clash with its names.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xutil.h>
// clang-format on
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/e2e/x11_session.h"

namespace {
constexpr int WIDTH = 640, HEIGHT = 480;
constexpr int START_MS = 5000;
// The boxes of the four balls, and of one more that a frame read halfway through its presents
// may show in both places.
constexpr int BALL_BOX_PIXELS = 38 * 39;
constexpr int MOST_PIXELS_OFF_THE_GRADIENT = 5 * BALL_BOX_PIXELS;

int PixelsOffTheGradient(const Picture& screen) {
    int off = 0;
    for (int y = 0; y < screen.height; y++) {
        const Rgb row = GradientRow(y, HEIGHT);
        for (int x = 0; x < screen.width; x++) off += !(screen.At(x, y) == row);
    }
    return off;
}

// The saver's picture a few times over a second: every time the gradient but for the balls, and
// never twice the same (the balls move, and every move reaches the screen).
void ExpectOnlyMovingBalls(Display* display, Window root) {
    Picture before = ReadWindow(display, root);
    for (int look = 0; look < 4; look++) {
        usleep(250 * 1000);
        Picture now = ReadWindow(display, root);
        int off = PixelsOffTheGradient(now);
        EXPECT_GT(off, 0) << "look " << look;
        EXPECT_LE(off, MOST_PIXELS_OFF_THE_GRADIENT) << "look " << look << ": something stayed behind";
        EXPECT_FALSE(now.pixels == before.pixels) << "look " << look << ": the picture stood still";
        before = std::move(now);
    }
}

TEST(DamagePresents, TheScreenKeepsOnlyTheBallsWhereTheyAreAlsoAfterAnotherWindowCoveredIt) {
    for (const std::vector<std::string>& serverArguments :
         {std::vector<std::string>{}, std::vector<std::string>{"-extension", "MIT-SHM"}}) {
        SCOPED_TRACE(serverArguments.empty() ? "MIT-SHM" : "without MIT-SHM");
        XvfbSession server(WIDTH, HEIGHT, serverArguments);
        ASSERT_TRUE(server.ok()) << "Xvfb did not start";
        Display* display = server.display();
        PlivoxProcess saver(server.name(), {"/s"});
        ASSERT_TRUE(WaitUntil([&] { return MostCommonInRow(ReadWindow(display, server.root()), 0) == (Rgb{5, 35, 145}); },
                              START_MS))
            << saver.Stderr();
        ExpectOnlyMovingBalls(display, server.root());

        // A window above the saver for a moment, in a colour of its own: the server keeps no
        // picture of what it covered.
        XSetWindowAttributes attributes = {};
        attributes.override_redirect = True;
        attributes.background_pixel = 0x00FF80;
        Window cover = XCreateWindow(display, server.root(), 100, 80, 300, 200, 0, CopyFromParent, InputOutput,
                                     CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
        XMapRaised(display, cover);
        XSync(display, False);
        usleep(100 * 1000);
        XDestroyWindow(display, cover);
        XSync(display, False);
        usleep(200 * 1000);
        ExpectOnlyMovingBalls(display, server.root());
        EXPECT_TRUE(saver.Running());
    }
}
}  // namespace
