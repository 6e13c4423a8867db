// The bounce sound: a short synthesised knock as an 8-bit mono RIFF WAVE file.
#pragma once

#include "byte_buffer.h"

Bytes BounceSoundFile(void);
