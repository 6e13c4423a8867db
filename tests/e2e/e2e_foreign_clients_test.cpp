// The real plivox on an Xvfb against what another client, a server or a signal may do to it: a
// window tree of any depth or width, the active window set deep inside a foreign chain, a window
// that raises itself whenever it is covered, a server that accepts the connection and never
// answers, a termination signal while the connection waits, a fault signal, and --display where
// only Wayland is named. None of them may hang, abort or silence the saver.
// GoogleTest before Xlib, whose macros (None, Bool) would clash with its names.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
// clang-format on
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/caught_fault.h"
#include "tests/e2e/x11_session.h"

namespace {
const char SAVER_CLASS[] = "WindowsScreenSaverClass";
constexpr int START_MS = 5000;
constexpr int CLOSE_MS = 1000;
constexpr int SETTLE_MS = 500;

uint64_t NowMs() {
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint64_t)now.tv_sec * 1000 + (uint64_t)now.tv_nsec / 1000000;
}

// The saver's full-screen window among the children of the root, 0 while there is none. Only the
// root is asked: the trees these tests build would break a search of the whole tree.
Window SaverOnRoot(Display* display) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; i++) {
        XClassHint hint = {};
        if (!XGetClassHint(display, children[i], &hint)) continue;
        if (hint.res_class && strcmp(hint.res_class, SAVER_CLASS) == 0) found = children[i];
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
    }
    if (children) XFree(children);
    return found;
}

Window WaitForSaver(Display* display) {
    Window found = 0;
    WaitUntil([&] { return (found = SaverOnRoot(display)) != 0; }, START_MS);
    return found;
}

// A client of the test's own, as a hostile program on the desktop would be; its windows go with
// its connection.
struct ForeignClient {
    Display* display;
    explicit ForeignClient(const std::string& name) : display(XOpenDisplay(name.c_str())) {}
    ~ForeignClient() {
        if (display) XCloseDisplay(display);
    }
    Window root() const { return DefaultRootWindow(display); }

    // A chain of nested windows under the root, each the only child of the one before; the
    // deepest. Made flat and then threaded, which costs the server less than creating each
    // inside the one before.
    Window Chain(int depth) {
        std::vector<Window> windows;
        for (int i = 0; i < depth; i++) windows.push_back(XCreateSimpleWindow(display, root(), 0, 0, 1, 1, 0, 0, 0));
        for (int i = 1; i < depth; i++) XReparentWindow(display, windows[i], windows[i - 1], 0, 0);
        XSync(display, False);
        return windows.back();
    }
    // A top-level window with this many children; the first child.
    Window Wide(int children) {
        Window top = XCreateSimpleWindow(display, root(), 0, 0, 10, 10, 0, 0, 0);
        Window first = 0;
        for (int i = 0; i < children; i++) {
            Window child = XCreateSimpleWindow(display, top, 0, 0, 1, 1, 0, 0, 0);
            if (i == 0) first = child;
        }
        XSync(display, False);
        return first;
    }
    void SetActiveWindow(Window window) {
        XChangeProperty(display, root(), XInternAtom(display, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, 32,
                        PropModeReplace, (const unsigned char*)&window, 1);
        XSync(display, False);
    }
};

struct ForeignClients : ::testing::Test {
    XvfbSession server{640, 480};
    void SetUp() override { ASSERT_TRUE(server.ok()) << "Xvfb did not start"; }
};

// The full-screen start searches the top-level windows for a saver that runs already; a foreign
// tree deeper than the stack holds (here a chain of 15,000 against a stack of 512 KiB, as 100,000
// against the usual 8 MiB) or wider than the protocol's 16-bit child count neither crashes nor
// hangs it, and a termination signal still ends it.
TEST_F(ForeignClients, NoTreeAtTheStartCrashesOrHangsTheSaver) {
    struct Case {
        const char* name;
        std::function<void(ForeignClient&)> build;
    };
    const Case cases[] = {
        {"a chain of 15,000 windows", [](ForeignClient& client) { client.Chain(15000); }},
        {"a top-level window with 65,536 children", [](ForeignClient& client) { client.Wide(65536); }},
        {"a top-level window with 65,537 children", [](ForeignClient& client) { client.Wide(65537); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForeignClient client(server.name());
        ASSERT_NE(client.display, nullptr);
        c.build(client);
        PlivoxProcess saver("/usr/bin/prlimit", server.name(),
                            {"--stack=524288", std::string(PLIVOX_BINARY_DIR) + "/plivox", "/s"}, {});
        EXPECT_NE(WaitForSaver(server.display()), 0u) << saver.Stderr();
        saver.Signal(SIGTERM);
        EXPECT_EQ(saver.WaitExit(CLOSE_MS), 0) << saver.Stderr();
    }
}

// Another program's window becoming active ends the saver (as loss of activation does), however
// deep in a foreign chain or wide a foreign tree that window lies: the walk up to the saver's own
// windows neither takes one round trip per level of the chain, with the grabs held, nor aborts.
TEST_F(ForeignClients, AnActiveWindowDeepOrWideInAForeignTreeEndsTheSaverAtOnce) {
    struct Case {
        const char* name;
        std::function<Window(ForeignClient&)> build;
    };
    const Case cases[] = {
        {"the deepest of a chain of 30,000", [](ForeignClient& client) { return client.Chain(30000); }},
        {"a child of a window with 65,536 children", [](ForeignClient& client) { return client.Wide(65536); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlivoxProcess saver(server.name(), {"/s"});
        ASSERT_NE(WaitForSaver(server.display()), 0u) << saver.Stderr();
        ForeignClient client(server.name());
        ASSERT_NE(client.display, nullptr);
        Window active = c.build(client);
        EXPECT_EQ(saver.WaitExit(SETTLE_MS), -1) << "the tree alone ended the saver";
        client.SetActiveWindow(active);
        EXPECT_EQ(saver.WaitExit(CLOSE_MS), 0) << saver.Stderr();
    }
}

// A window that raises itself whenever it is covered: the saver keeps raising itself too, but a
// few times a second, not as fast as the server goes; and input still ends it.
TEST_F(ForeignClients, AWindowThatRaisesItselfWhenCoveredStartsNoRaiseWar) {
    PlivoxProcess saver(server.name(), {"/s"});
    ASSERT_NE(WaitForSaver(server.display()), 0u) << saver.Stderr();
    ForeignClient client(server.name());
    ASSERT_NE(client.display, nullptr);
    XSetWindowAttributes attributes = {};
    attributes.override_redirect = True;
    attributes.event_mask = VisibilityChangeMask;
    Window insisting = XCreateWindow(client.display, client.root(), 0, 0, 100, 100, 0, CopyFromParent, InputOutput,
                                     CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
    XMapRaised(client.display, insisting);
    XSync(client.display, False);
    constexpr int WATCH_MS = 2000;
    int raises = 0;
    uint64_t end = NowMs() + WATCH_MS;
    while (NowMs() < end) {
        while (XPending(client.display)) {
            XEvent event;
            XNextEvent(client.display, &event);
            if (event.type == VisibilityNotify && event.xvisibility.state != VisibilityUnobscured) {
                XRaiseWindow(client.display, insisting);
                raises++;
            }
        }
        XFlush(client.display);
        pollfd connection = {ConnectionNumber(client.display), POLLIN, 0};
        poll(&connection, 1, 10);
    }
    // Four raises a second on each side at most, and some slack.
    EXPECT_LE(raises, 2 * 4 * WATCH_MS / 1000 + 4);
    EXPECT_GE(raises, 1) << "the saver never raised itself over the window";
    EXPECT_TRUE(saver.Running()) << saver.Stderr();
    PressKey(server.display(), XK_space);
    EXPECT_EQ(saver.WaitExit(CLOSE_MS), 0) << saver.Stderr();
}

// A local X server socket that accepts connections (the kernel's backlog does) and never says a
// word, on a display number that no other server uses.
class SilentServer {
public:
    SilentServer() {
        mkdir("/tmp/.X11-unix", 01777);
        for (int number = 600; number < 700 && fd_ < 0; number++) {
            std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
            if (access(path.c_str(), F_OK) == 0) continue;
            int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address = {};
            address.sun_family = AF_UNIX;
            strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
            if (bind(fd, (sockaddr*)&address, sizeof address) == 0 && listen(fd, 8) == 0) {
                fd_ = fd;
                path_ = path;
                // Formatted, not joined to a std::string: g++ 12 at -O3 takes a one-character
                // literal joined to one for an overlapping copy (-Wrestrict), although it is none.
                char name[16];
                snprintf(name, sizeof name, ":%d", number);
                name_ = name;
            } else {
                close(fd);
            }
        }
    }
    ~SilentServer() {
        for (int client : clients_) close(client);
        if (fd_ >= 0) close(fd_);
        if (!path_.empty()) unlink(path_.c_str());
    }
    bool ok() const { return fd_ >= 0; }
    const std::string& name() const { return name_; }
    // True once a client has connected within the time; the connection is kept, silent.
    bool Accept(int timeoutMs) {
        pollfd listening = {fd_, POLLIN, 0};
        if (poll(&listening, 1, timeoutMs) != 1) return false;
        int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) return false;
        clients_.push_back(client);
        return true;
    }

private:
    int fd_ = -1;
    std::string path_, name_;
    std::vector<int> clients_;
};

// The connection to a server that never answers waits a bounded time and then ends the run with
// exit code 1 and one line; a termination signal during that wait ends it at once with 0, as a
// close would (the signal is caught from the start).
TEST(SilentXServer, TheConnectionGivesUpInOneLineAndSignalsStillEndIt) {
    SilentServer server;
    ASSERT_TRUE(server.ok()) << "no free display number for the silent server";
    {
        PlivoxProcess saver("", {"--display", server.name(), "--root"});
        ASSERT_TRUE(server.Accept(START_MS)) << saver.Stderr();
        EXPECT_EQ(saver.WaitExit(10000), 1) << saver.Stderr();
        std::string message = saver.Stderr();
        EXPECT_NE(message.find("did not answer"), std::string::npos) << message;
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    }
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        PlivoxProcess saver("", {"--display", server.name(), "/s"});
        ASSERT_TRUE(server.Accept(START_MS)) << saver.Stderr();
        saver.Signal(signal);
        EXPECT_EQ(saver.WaitExit(CLOSE_MS), 0) << saver.Stderr();
    }
}

// A fault on the main thread still ends the run as the guard's action and exit code 0 say, and
// it is no longer silent: one line says so, which the end-to-end tests fail on.
TEST_F(ForeignClients, AFaultSignalEndsTheRunWith0AndOneLine) {
    PlivoxProcess saver(server.name(), {"/s"});
    ASSERT_NE(WaitForSaver(server.display()), 0u) << saver.Stderr();
    saver.ExpectFault();
    saver.Signal(SIGSEGV);
    EXPECT_EQ(saver.WaitExit(CLOSE_MS), 0) << saver.Stderr();
    EXPECT_TRUE(HoldsCaughtFault(saver.Stderr())) << saver.Stderr();
}

// --display names an X display, so the saver runs there also where only Wayland is named.
TEST_F(ForeignClients, DisplayChoosesXWhereOnlyWaylandIsNamed) {
    PlivoxProcess saver("", {"--display", server.name(), "--root"}, {"WAYLAND_DISPLAY=wayland-1"});
    ASSERT_NE(WaitForSaver(server.display()), 0u) << saver.Stderr();
    PressKey(server.display(), XK_space);
    EXPECT_EQ(saver.WaitExit(CLOSE_MS), 0) << saver.Stderr();
}
}  // namespace
