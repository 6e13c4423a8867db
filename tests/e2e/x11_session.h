// What the end-to-end tests on a real X server share: an Xvfb of their own on a free display,
// the real plivox binary started on it, and the means to look at the screen and send input
// (XTEST) as a user would.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One Xvfb, started on a display number it picks itself, and a connection of the test's own.
class XvfbSession {
public:
    // extraArguments: further options of the server, such as "-extension MIT-SHM"; depth: of the
    // screen's default visual (8 is PseudoColor, 16 TrueColor 5-6-5, 24 TrueColor 8-8-8).
    XvfbSession(int width, int height, const std::vector<std::string>& extraArguments = {}, int depth = 24);
    ~XvfbSession();
    bool ok() const { return display_ != nullptr; }
    Display* display() const { return display_; }
    const std::string& name() const { return name_; }
    Window root() const { return DefaultRootWindow(display_); }
    // Ends the server at once, as a crash would (the test's connection is closed first).
    void Kill();
    // Starts openbox on the display and waits until it manages it; false without one.
    bool StartWindowManager();

private:
    pid_t server_ = -1;
    pid_t windowManager_ = -1;
    std::string name_;
    Display* display_ = nullptr;
};

// A plivox process with the given arguments; extraEnvironment entries are NAME=VALUE and replace
// the test's own of that name, and a DISPLAY of "" leaves DISPLAY unset. stderr goes to a file
// that Stderr() reads. The fault guard's line in it fails the test once the process object goes.
class PlivoxProcess {
public:
    PlivoxProcess(const std::string& display, const std::vector<std::string>& arguments,
                  const std::vector<std::string>& extraEnvironment = {});
    // The same for another program (a path), such as a copy of plivox or a daemon.
    PlivoxProcess(const std::string& program, const std::string& display, const std::vector<std::string>& arguments,
                  const std::vector<std::string>& extraEnvironment);
    ~PlivoxProcess();
    pid_t pid() const { return pid_; }
    bool Running();
    // The exit code once the process has ended within timeoutMs; -1 if it still runs, -2 when
    // it ended by a signal.
    int WaitExit(int timeoutMs);
    void Signal(int signal);
    std::string Stderr() const;
    std::string Stdout() const;
    // The test causes a fault on purpose: the fault guard's line fails it not.
    void ExpectFault() { faultExpected_ = true; }

private:
    pid_t pid_ = -1;
    int status_ = 0;
    bool ended_ = false;
    bool faultExpected_ = false;
    std::string program_, stderrPath_, stdoutPath_;
};

// Polls the condition every 10 ms until it holds or timeoutMs pass.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs);

// Every window of the display whose WM_CLASS class and WM_NAME match (title null: any).
std::vector<Window> FindWindows(Display* display, const char* className, const char* title);

struct Rgb {
    int red, green, blue;
    bool operator==(const Rgb&) const = default;
};

// The window's pixels (of the screen where it is shown), row by row. Channels of fewer than 8
// bits are read as their value in the high bits (5-6-5 white is {248, 252, 248}).
struct Picture {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
    Rgb At(int x, int y) const { return pixels[(size_t)y * width + x]; }
};
Picture ReadWindow(Display* display, Window window);

// The colour that occurs most often in the row.
Rgb MostCommonInRow(const Picture& picture, int row);
// How many pixels have the colour.
int CountColour(const Picture& picture, Rgb colour);

// The colour of row i of the background gradient for a client area of the given height.
Rgb GradientRow(int i, int height);

// Input as a user gives it, through XTest: a key pressed and released, a button clicked where the
// pointer is. And what a window manager sends when the user clicks a window's close button.
void PressKey(Display* display, KeySym key);
void ClickButton(Display* display, unsigned int button);
void AskToClose(Display* display, Window window);
// The pointer moved there through XTest.
void MovePointer(Display* display, int x, int y);

// A plain mapped window of a test's own.
Window CreatePlainWindow(Display* display, Window parent, int width, int height);

// The shared-memory segments that a process created, from the kernel's list.
struct Segment {
    int id;
    unsigned int mode;
    size_t size;
    pid_t creator;
    int attachments;
};
std::vector<Segment> SegmentsOf(pid_t pid);
