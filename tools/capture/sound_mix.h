// Mixes the buffers that the headless sound played, each at its virtual start time, into one
// 16-bit mono track, and writes it as a RIFF WAVE file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testing/headless_sound.h"

// The track from time 0 to endMs at the given rate. Each buffer is read in its own PCM format
// (8-bit unsigned or 16-bit signed, any channel count, channels averaged, nearest sample at the
// track's rate); a buffer that was stopped ends at its stop, here the end of the run. Overlaps
// add up and are clipped.
std::vector<int16_t> MixPlays(const std::vector<HeadlessSoundWrite>& plays, uint64_t endMs, uint32_t rate);
bool WriteWav(const std::string& path, const std::vector<int16_t>& track, uint32_t rate, std::string* error);
