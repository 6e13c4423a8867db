// SIGTERM and SIGINT as a close request of the whole run, for the desktop backends: the handlers
// write to a pipe that a backend's event loop polls beside its connection.
#pragma once

// The read end of the pipe; the first call installs the handlers (-1 when no pipe could be made).
int TerminationSignalPipe(void);
// True when a signal arrived that no TakeTerminationRequest has taken yet.
bool TerminationSignalPending(void);
// When a signal is pending: takes every one and asks the layer to close the run; true then.
bool TakeTerminationRequest(void);
