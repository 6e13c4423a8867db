// SIGTERM and SIGINT into a non-blocking pipe, installed once per process: a handler may only
// do what is safe in a signal handler, so it writes one byte and the event loop does the rest.
#include "platform/backend/termination_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/backend/backend.h"

namespace {
int signalPipe[2] = {-1, -1};

void OnTerminationSignal(int) {
    int saved = errno;
    char byte = 1;
    ssize_t written = write(signalPipe[1], &byte, 1);
    (void)written;  // a full pipe already holds a request
    errno = saved;
}
}  // namespace

int TerminationSignalPipe(void) {
    if (signalPipe[0] >= 0) return signalPipe[0];
    if (pipe2(signalPipe, O_NONBLOCK | O_CLOEXEC) != 0) return -1;
    struct sigaction action = {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    return signalPipe[0];
}

bool TerminationSignalPending(void) {
    int pipeEnd = TerminationSignalPipe();
    if (pipeEnd < 0) return false;
    pollfd pipe = {pipeEnd, POLLIN, 0};
    return poll(&pipe, 1, 0) > 0 && (pipe.revents & POLLIN);
}

bool TakeTerminationRequest(void) {
    if (!TerminationSignalPending()) return false;
    int pipeEnd = TerminationSignalPipe();
    char bytes[64];
    while (read(pipeEnd, bytes, sizeof bytes) > 0) {
    }
    LayerRequestClose();
    return true;
}
