// KDE Plasma's compositor for the end-to-end tests: kwin_wayland on a virtual framebuffer, run as
// nobody. The tests run a plain copy of kwin_wayland, since the
// file capability of /usr/bin/kwin_wayland may be one that a container cannot grant. KWin's
// permission checks are off, so that the tests' clients may use its restricted interfaces: the
// input helper drives KWin's fake input (keys, pointer motion and buttons).
#pragma once

#include <string>

#include "tests/e2e/wayland_session.h"

class KWinSession : public WaylandSession {
public:
    // The number of virtual outputs of width × height, side by side.
    KWinSession(int width, int height, int outputs = 1);
    // Loads a KWin script (JavaScript source) and runs it; true once KWin has started it.
    bool RunScript(const std::string& source);

private:
    int scripts_ = 0;
};
