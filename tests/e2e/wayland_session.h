// What the end-to-end tests on a real Wayland compositor share: a headless compositor of their
// own (sway, phoc, cage, mutter), run as the unprivileged user nobody (sway refuses to run as root) with
// a scratch runtime folder; the input helper holding a virtual pointer and keyboard on its seat;
// screenshots of each output through grim; and programs (plivox among them) started as nobody in
// that session.
// The executables are copied where nobody can read them.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/private_bus.h"

// The unprivileged user that the compositor and the session's programs run as.
constexpr uid_t NOBODY = 65534;

// One output's pixels as 0xRRGGBB, row by row.
struct Screenshot {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[(size_t)y * width + x]; }
};

// The colour that occurs most often in the row, and how many pixels have a colour.
uint32_t MostCommonInRow(const Screenshot& shot, int row);
int CountColour(const Screenshot& shot, uint32_t colour);

// A compositor of the tests' own, run as nobody with a scratch home and runtime folder and a
// session bus of its own (as a desktop has one: without one, libdecor's plugin starts a bus of
// its own and waits seconds for it), with the input helper's virtual pointer and keyboard on its
// seat where it offers them. The screenshots are grim's (wlroots' screencopy).
class WaylandSession {
public:
    virtual ~WaylandSession();
    WaylandSession(const WaylandSession&) = delete;
    WaylandSession& operator=(const WaylandSession&) = delete;
    bool ok() const { return ready_; }
    // Why the session did not start, with the compositor's log.
    std::string Problem() const;

    // The pixels of an output ("" : the whole layout), empty on failure.
    virtual Screenshot Shoot(const std::string& output);

    // Input through the helper's devices; each returns once the compositor has handled it.
    virtual bool Key(int evdevCode);
    bool AddKeyboard();
    virtual bool MovePointer(int dx, int dy);
    virtual bool Click(int evdevButton);
    // Maps another client's surface on the overlay layer that takes the keyboard.
    bool TakeFocus();

    // Ends the compositor at once, as a crash would.
    void Kill();

    // The environment of a client of this session: PATH, HOME, XDG_RUNTIME_DIR, WAYLAND_DISPLAY,
    // DBUS_SESSION_BUS_ADDRESS, and what the compositor's clients need besides.
    std::vector<std::string> ClientEnvironment() const;
    const std::string& runtimeDir() const { return runtimeDir_; }
    // The path of the compositor's socket, for a client that is not run as nobody (root may
    // connect to it).
    std::string SocketPath() const { return runtimeDir_ + "/" + display_; }
    pid_t compositorPid() const { return compositor_; }

protected:
    WaylandSession() = default;
    // Makes the scratch folder, starts the compositor (argv run as nobody with the environment
    // entries added to the common ones; in a mount namespace of its own with a private
    // /tmp/.X11-unix when privateX is set, so that an Xwayland it starts meets no other) and
    // waits for its socket; then the input helper.
    bool Start(const char* name, const std::vector<std::string>& environment, const std::vector<std::string>& argv,
               bool privateX);
    bool StartHelper();
    // Ends the compositor and removes its scratch folder; the compositor's log.
    std::string EndCompositor();
    bool Helper(const std::string& command);
    // Runs a program as nobody in the session to its end; its exit code, or -1.
    int RunClient(const std::vector<std::string>& argv);
    // Writes a file into the scratch folder, readable by nobody; its path.
    std::string WriteScratchFile(const std::string& name, const std::string& text);
    std::vector<std::string> clientExtras_;  // entries of ClientEnvironment beyond the common ones
    PrivateBus sessionBus_;
    std::string scratch_, runtimeDir_, display_, log_, problem_;
    std::string configFolder_;  // the compositor's configuration, when it has one
    pid_t compositor_ = -1, helper_ = -1;
    int helperIn_ = -1, helperOut_ = -1;
    std::string helperBuffer_;
    bool ready_ = false;
};

class SwaySession : public WaylandSession {
public:
    // A sway with one output, HEADLESS-1, of width × height at (0, 0), the pointer in its middle.
    SwaySession(int width, int height);

    // One sway command through swaymsg; true when sway reports success.
    bool Command(const std::string& command);
    // Adds a headless output of the size at the position; its name, or "" on failure.
    std::string AddOutput(int width, int height, int x, int y);
    // Adds a headless output as sway makes it: 1920 × 1080, right of the others.
    std::string AddOutput();

private:
    std::string ipcSocket_;
    int outputs_ = 1;
};

// phoc, Phosh's compositor, headless with one output of width × height and no Xwayland.
class PhocSession : public WaylandSession {
public:
    PhocSession(int width, int height);
};

// cage, the kiosk compositor, headless with the given number of 1280 × 720 outputs side by side;
// its one application waits until cage ends, and the tests' programs join it as clients.
// cage always starts Xwayland, so it runs with a private /tmp/.X11-unix. It runs as kiosks run it,
// with -d: it asks its clients to draw no decorations (without it, cage 0.1.4 places a client's
// title bar outside the screen). cage offers no virtual input devices: this session has no input
// helper, and the input calls fail.
class CageSession : public WaylandSession {
public:
    explicit CageSession(int outputs);
};

// mutter, GNOME's compositor, headless with one virtual monitor of width × height and no X11. It
// offers no way to take a screenshot to a program of the session.
class MutterSession : public WaylandSession {
public:
    MutterSession(int width, int height);
};

// A program of the build, or another by its full path, run from its copy as nobody in the
// session with the arguments; extra environment entries are NAME=VALUE and win over the
// session's. stderr goes to a file that Stderr() reads. The fault guard's line in it fails the
// test once the process object goes.
class SessionProcess {
public:
    SessionProcess(const WaylandSession& session, const std::string& program, const std::vector<std::string>& arguments,
                   const std::vector<std::string>& extraEnvironment = {});
    ~SessionProcess();
    SessionProcess(const SessionProcess&) = delete;
    SessionProcess& operator=(const SessionProcess&) = delete;
    pid_t pid() const { return pid_; }
    bool Running();
    // The exit code once the process has ended within timeoutMs; -1 if it still runs, -2 when
    // it ended by a signal.
    int WaitExit(int timeoutMs);
    void Signal(int signal);
    std::string Stderr() const;

private:
    pid_t pid_ = -1;
    int status_ = 0;
    bool ended_ = false;
    std::string program_, stderrPath_;
};

// The path of a copy, readable by nobody, of an executable of the build ("plivox", or the input
// helper by its full path).
std::string ReadableCopy(const std::string& executable);

// Polls the condition every 10 ms until it holds or timeoutMs pass.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs);

// A rectangle of a screenshot, and the bounds of a colour's pixels within one.
struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
    bool empty() const { return right <= left || bottom <= top; }
    int middleX() const { return (left + right) / 2; }
    int middleY() const { return (top + bottom) / 2; }
};
Box BoundsOf(const Screenshot& shot, uint32_t colour, const Box& within);
// The pixels of the box that are dark (text, a frame).
int DarkPixels(const Screenshot& shot, const Box& box);
