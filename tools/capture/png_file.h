// Writes 32-bit pixels (0x00RRGGBB, rows top-down) as an 8-bit RGB PNG file with libpng.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// False, with a message in *error, when the file cannot be written.
bool WritePng(const std::string& path, const std::vector<uint32_t>& pixels, int width, int height, std::string* error);
