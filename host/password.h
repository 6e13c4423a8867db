// The system's screen-saver password components: the verifier used when closing, and the
// password change of the password mode.
#pragma once

#include "platform/win32.h"

void LoadPasswordVerifier(void);
void UnloadPasswordVerifier(void);
void ChangeSaverPassword(HWND parent);
