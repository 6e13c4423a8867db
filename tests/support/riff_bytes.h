// Builders of RIFF byte images for the sound tests: chunks with their pad byte, forms and lists.
#pragma once

#include <initializer_list>
#include <vector>

#include "platform/win32.h"

namespace riff {
using Bytes = std::vector<BYTE>;

inline void Append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) Append(all, part);
    return all;
}

inline void AppendDword(Bytes& to, DWORD value) {
    for (int i = 0; i < 4; i++) to.push_back((BYTE)(value >> (8 * i)));
}

inline Bytes Fill(size_t count, BYTE value) { return Bytes(count, value); }

inline FOURCC Id(const char* id) { return mmioFOURCC(id[0], id[1], id[2], id[3]); }

// A chunk and, for an odd size, its pad byte; `size` replaces the size field when not negative.
inline Bytes Chunk(const char* id, const Bytes& data, long size = -1) {
    Bytes chunk(id, id + 4);
    AppendDword(chunk, size < 0 ? (DWORD)data.size() : (DWORD)size);
    Append(chunk, data);
    if (data.size() % 2) chunk.push_back(0xEE);
    return chunk;
}

// A "RIFF" or "LIST" chunk: its type, then the chunks.
inline Bytes Form(const char* id, const char* type, const Bytes& chunks) {
    Bytes data(type, type + 4);
    Append(data, chunks);
    return Chunk(id, data);
}
}  // namespace riff
