// The fault guard on each target: the unhandled-exception filter on Windows, the fault signals
// on other systems.
#include "host/fault_guard.h"

#include "platform/win32.h"

#ifdef _WIN32

namespace {
void (*faultHandler)(void) = nullptr;

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS*) {
    faultHandler();
    ExitProcess(0);
}
}  // namespace

bool RunGuarded(void (*body)(void), void (*onFault)(void)) {
    faultHandler = onFault;
    LPTOP_LEVEL_EXCEPTION_FILTER previous = SetUnhandledExceptionFilter(OnUnhandledException);
    body();
    SetUnhandledExceptionFilter(previous);
    return true;
}

#else

#include <unistd.h>

#include <csetjmp>
#include <csignal>
#include <cstdlib>

namespace {
const int faultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
sigjmp_buf faultJump;
pid_t guardedThread = 0;
void (*faultHandler)(void) = nullptr;

const char OTHER_THREAD_FAULT[] = "plivox: a fault on a thread other than the main one ended the run\n";
const char MAIN_THREAD_FAULT[] = "plivox: a fault on the main thread ended the run\n";

void OnFaultSignal(int) {
    if (gettid() != guardedThread) {
        // The jump buffer lies on the guarded thread's stack, which this thread cannot enter: the
        // handler runs here and the process ends at once, with exit code 0.
        faultHandler();
        ssize_t written = write(STDERR_FILENO, OTHER_THREAD_FAULT, sizeof OTHER_THREAD_FAULT - 1);
        (void)written;
        _exit(0);
    }
    ssize_t written = write(STDERR_FILENO, MAIN_THREAD_FAULT, sizeof MAIN_THREAD_FAULT - 1);
    (void)written;
    siglongjmp(faultJump, 1);
}
}  // namespace

bool RunGuarded(void (*body)(void), void (*onFault)(void)) {
    // The handler runs on a stack of its own, so a fault from stack exhaustion is caught too.
    static char alternateStack[64 * 1024];
    stack_t stack = {};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    stack_t previousStack;
    sigaltstack(&stack, &previousStack);

    guardedThread = gettid();
    faultHandler = onFault;
    struct sigaction action = {};
    action.sa_handler = OnFaultSignal;
    action.sa_flags = SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    struct sigaction previous[sizeof faultSignals / sizeof faultSignals[0]];
    for (size_t i = 0; i < sizeof faultSignals / sizeof faultSignals[0]; i++) sigaction(faultSignals[i], &action, &previous[i]);

    bool completed = true;
    if (sigsetjmp(faultJump, 1) == 0) {
        body();
    } else {
        completed = false;
        onFault();
    }

    for (size_t i = 0; i < sizeof faultSignals / sizeof faultSignals[0]; i++) sigaction(faultSignals[i], &previous[i], nullptr);
    sigaltstack(&previousStack, nullptr);
    return completed;
}

#endif
