// Compositors nested on an Xvfb of the test's own for the end-to-end tests, run as nobody: Weston
// (its x11 backend, the pixman renderer) and GNOME Shell. The screenshots are the Xvfb's screen,
// which the compositor's one output fills, and the input is XTest into the Xvfb, which the
// compositor passes on to its clients.
#pragma once

#include <memory>
#include <string>

#include "tests/e2e/wayland_session.h"

class XvfbSession;

class NestedSession : public WaylandSession {
public:
    ~NestedSession() override;
    // The whole screen, whatever the output's name.
    Screenshot Shoot(const std::string& output) override;
    bool Key(int evdevCode) override;
    bool MovePointer(int dx, int dy) override;
    bool Click(int evdevButton) override;

protected:
    // Starts the Xvfb of width × height.
    bool StartXvfb(int width, int height);
    // After the compositor has started: a move, since a compositor on X learns where the pointer
    // is from its first motion, so that a client's surface mapped later gets the pointer's enter
    // when it maps and the tests' first move is a move.
    bool PlacePointer();
    std::unique_ptr<XvfbSession> xvfb_;
};

class WestonSession : public NestedSession {
public:
    // One output of width × height, Weston's desktop shell on it.
    WestonSession(int width, int height);
};

// GNOME Shell 43 nested (as a developer runs it) without Xwayland, with a system bus of its own,
// since it aborts without one; it starts in its overview, which Esc leaves.
class GnomeShellSession : public NestedSession {
public:
    GnomeShellSession(int width, int height);

private:
    PrivateBus systemBus_;
};
