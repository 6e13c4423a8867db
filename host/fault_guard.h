// The entry routine's fault guard: runs the dispatched mode so that a processor fault escaping it
// runs a handler and the program still ends with exit code 0.
#pragma once

// Runs body. Should a fault escape it, runs onFault and reports false; true when body returned.
// On Linux a fault writes one line to standard error; one on a thread other than the caller's
// runs onFault on that thread, writes its line and ends the process with exit code 0 there and
// then.
// On Windows the fault is caught by the process's unhandled-exception filter, which runs onFault
// and ends the process with exit code 0 there and then.
bool RunGuarded(void (*body)(void), void (*onFault)(void));
