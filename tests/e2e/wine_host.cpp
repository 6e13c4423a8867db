// The test host of the Wine end-to-end tests: a top-level window with a client area of the given
// size that starts the saver with a switch followed by the window's handle ("/p ", "/c:"), and
// answers commands, one a line on standard input:
//   hook       puts preview_hook.dll (beside this program) into the thread of the saver's
//              'Preview' window; answers "hooked" or "nohook"
//   owner      answers "owner N": the owner of the saver's configuration dialog, 0 without one
//   status     answers "running" or "exited CODE"
//   destroy    destroys the window; answers "ended MS CODE" once the saver has ended (MS from the
//              moment DestroyWindow returned), or "ended -1 -1" after 5 s
// Usage: plivox_test_host SAVER SWITCH WIDTH HEIGHT FRAMES_FOLDER
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
constexpr UINT COMMAND_MESSAGE = WM_APP + 1;
DWORD mainThread;

DWORD WINAPI ReadCommands(LPVOID) {
    char line[256];
    while (fgets(line, sizeof line, stdin)) {
        line[strcspn(line, "\r\n")] = 0;
        PostThreadMessageA(mainThread, COMMAND_MESSAGE, 0, (LPARAM)_strdup(line));
    }
    PostThreadMessageA(mainThread, COMMAND_MESSAGE, 0, (LPARAM)_strdup("quit"));
    return 0;
}

void Answer(const std::string& text) {
    printf("%s\n", text.c_str());
    fflush(stdout);
}

std::string ExitOf(HANDLE process) {
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process, &code);
    return code == STILL_ACTIVE ? "running" : "exited " + std::to_string(code);
}

// Keeps this thread's messages flowing while it waits for the saver to end.
bool WaitForEnd(HANDLE process, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= timeoutMs) return false;
        DWORD woke = MsgWaitForMultipleObjects(1, &process, FALSE, timeoutMs - elapsed, QS_ALLINPUT);
        if (woke == WAIT_OBJECT_0) return true;
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == COMMAND_MESSAGE) {
                free((void*)msg.lParam);
                continue;
            }
            DispatchMessageA(&msg);
        }
    }
}

std::string Hook(HWND window) {
    // By title alone: Wine 8 matches a class name only among the classes of the calling process.
    HWND preview = FindWindowExA(window, nullptr, nullptr, "Preview");
    char className[64] = "";
    if (!preview || !GetClassNameA(preview, className, sizeof className) ||
        strcmp(className, "WindowsScreenSaverClass") != 0)
        return "nohook";
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, length);
    folder.erase(folder.find_last_of("\\/") + 1);
    HMODULE hook = LoadLibraryA((folder + "preview_hook.dll").c_str());
    HOOKPROC proc = hook ? (HOOKPROC)(void*)GetProcAddress(hook, "GetMessageHook") : nullptr;
    DWORD thread = GetWindowThreadProcessId(preview, nullptr);
    if (!proc || !SetWindowsHookExA(WH_GETMESSAGE, proc, hook, thread)) return "nohook";
    PostThreadMessageA(thread, WM_NULL, 0, 0);
    return "hooked";
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        fprintf(stderr, "usage: plivox_test_host SAVER SWITCH WIDTH HEIGHT FRAMES_FOLDER\n");
        return 2;
    }
    mainThread = GetCurrentThreadId();
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    windowClass.lpszClassName = "PlivoxTestHost";
    RegisterClassA(&windowClass);
    RECT frame = {0, 0, atoi(argv[3]), atoi(argv[4])};
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    HWND window = CreateWindowExA(0, "PlivoxTestHost", "Plivox test host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                  frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                                  windowClass.hInstance, nullptr);
    if (!window) return 3;

    SetEnvironmentVariableA("PLIVOX_PREVIEW_FRAMES", argv[5]);
    std::string commandLine = std::string("\"") + argv[1] + "\" " + argv[2] + std::to_string((uintptr_t)window);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION saver{};
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &saver))
        return 4;
    Answer("window " + std::to_string((uintptr_t)window));
    CreateThread(nullptr, 0, ReadCommands, nullptr, 0, nullptr);

    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (msg.message != COMMAND_MESSAGE) {
            DispatchMessageA(&msg);
            continue;
        }
        std::string command = (const char*)msg.lParam;
        free((void*)msg.lParam);
        if (command == "hook") {
            Answer(Hook(window));
        } else if (command == "owner") {
            HWND dialog = FindWindowA("#32770", "Plivox Screensaver Setup");
            Answer("owner " + std::to_string(dialog ? (uintptr_t)GetWindow(dialog, GW_OWNER) : 0));
        } else if (command == "status") {
            Answer(ExitOf(saver.hProcess));
        } else if (command == "destroy") {
            DestroyWindow(window);
            const DWORD destroyed = GetTickCount();
            if (WaitForEnd(saver.hProcess, 5000)) {
                DWORD code = 0;
                GetExitCodeProcess(saver.hProcess, &code);
                Answer("ended " + std::to_string(GetTickCount() - destroyed) + " " + std::to_string(code));
            } else {
                Answer("ended -1 -1");
            }
        } else if (command == "quit") {
            break;
        }
    }
    TerminateProcess(saver.hProcess, 1);
    return 0;
}
