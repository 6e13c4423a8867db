// The x11 display backend's table, for the backend table.
#pragma once

#include "platform/backend/backend.h"

extern const DisplayBackend x11Display;
