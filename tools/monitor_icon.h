// The saver's icon: a small monitor in four colours, as an icon file of a 32 x 32 and a
// 16 x 16 image of 16 colours.
#pragma once

#include "byte_buffer.h"

Bytes MonitorIconFile(void);
