// The headless backend's tables, as the backend table names them.
#pragma once

#include "platform/backend/backend.h"

extern const DisplayBackend headlessDisplay;
extern const SoundBackend headlessSound;
