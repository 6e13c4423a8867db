// The wayland display backend's table, as the backend table names it.
#pragma once

#include "platform/backend/backend.h"

extern const DisplayBackend waylandDisplay;
