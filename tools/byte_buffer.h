// Little-endian byte output shared by the resource file writers.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline void PutU8(Bytes& out, uint8_t value) { out.push_back(value); }

inline void PutU16(Bytes& out, uint16_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

inline void PutU32(Bytes& out, uint32_t value) {
    PutU16(out, uint16_t(value));
    PutU16(out, uint16_t(value >> 16));
}

// Four characters of a RIFF identifier or a file signature, without a terminator. Byte by byte:
// g++ 12 at -O3 takes a range insert of a string literal into a vector this short for
// an overflow (-Wstringop-overflow), although it is none.
inline void PutTag(Bytes& out, std::string_view tag) {
    for (char c : tag) out.push_back(uint8_t(c));
}

inline void PutBytes(Bytes& out, const Bytes& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }
