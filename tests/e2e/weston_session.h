// Weston for the end-to-end tests, nested on an Xvfb of the test's own (its x11 backend, the
// pixman renderer), run as nobody: the screenshots are the Xvfb's screen, and the input is XTest
// into the Xvfb, which Weston passes on to its clients.
#pragma once

#include <memory>
#include <string>

#include "tests/e2e/wayland_session.h"

class XvfbSession;

class WestonSession : public WaylandSession {
public:
    // One output of width × height, Weston's desktop shell on it.
    WestonSession(int width, int height);
    ~WestonSession() override;
    // The whole screen, whatever the output's name.
    Screenshot Shoot(const std::string& output) override;
    bool Key(int evdevCode) override;
    bool MovePointer(int dx, int dy) override;
    bool Click(int evdevButton) override;

private:
    std::unique_ptr<XvfbSession> xvfb_;
};
