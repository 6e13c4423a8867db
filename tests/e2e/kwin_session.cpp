// The end-to-end tests' KWin: started on the session's bus, and scripts through KWin's Scripting
// interface on that bus.
#include "tests/e2e/kwin_session.h"

// Brings up kwin_wayland with Start and, once its socket exists, the input helper; ready_ is true
// when both worked. RunScript hands KWin a script by path, from the session's scratch folder, over
// the session's D-Bus.
KWinSession::KWinSession(int width, int height, int outputs) {
    ready_ = Start("kwin", {"KWIN_WAYLAND_NO_PERMISSION_CHECKS=1"},
                   {ReadableCopy("/usr/bin/kwin_wayland"), "--virtual", "--width", std::to_string(width), "--height",
                    std::to_string(height), "--output-count", std::to_string(outputs), "--no-lockscreen",
                    "--no-global-shortcuts", "--no-kactivities", "--socket", "wayland-kwin"},
                   false) &&
             StartHelper();
}

bool KWinSession::RunScript(const std::string& source) {
    // Counting up gives each script its own file and name: script1, then script2.
    std::string name = "script" + std::to_string(++scripts_);
    std::string path = WriteScratchFile(name + ".js", source);
    // Nothing is started when loading fails.
    return RunClient({"dbus-send", "--session", "--print-reply", "--dest=org.kde.KWin", "/Scripting",
                      "org.kde.kwin.Scripting.loadScript", "string:" + path, "string:" + name}) == 0 &&
           RunClient({"dbus-send", "--session", "--print-reply", "--dest=org.kde.KWin", "/Scripting",
                      "org.kde.kwin.Scripting.start"}) == 0;
}
