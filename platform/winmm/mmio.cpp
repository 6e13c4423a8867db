// Memory files (mmioOpenA with FOURCC_MEM over a read-only block) and RIFF chunk navigation:
// mmioDescend, mmioRead, mmioAscend, mmioClose. A read runs from the position to the end of the
// block, as the platform's does: chunks bound the searches of mmioDescend, never a read.
#include <cstdint>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/layer_hooks.h"
#include "platform/trace.h"
#include "platform/winmm/winmm_internal.h"

namespace {
struct MemoryFile {
    const BYTE* base;
    uint64_t size;
    uint64_t position;
};

// Handle values start at this tag and are never reused within a run.
constexpr uint32_t MMIO_HANDLE_BASE = 0x4D000000;

std::mutex filesLock;
std::unordered_map<uint32_t, MemoryFile> files;
uint32_t nextHandle = MMIO_HANDLE_BASE;

uint32_t HandleValue(HMMIO file) { return (uint32_t)(uintptr_t)file; }

// The open file named by the handle, or null; the caller holds filesLock.
MemoryFile* FindFile(HMMIO file) {
    auto found = files.find(HandleValue(file));
    return found == files.end() ? nullptr : &found->second;
}

uint32_t ReadFourcc(const MemoryFile& file, uint64_t offset) {
    uint32_t value;
    memcpy(&value, file.base + offset, sizeof value);  // little-endian, as the layer's targets are
    return value;
}

bool Matches(const MMCKINFO& wanted, FOURCC id, FOURCC type, UINT flags) {
    if (flags & MMIO_FINDRIFF) return id == FOURCC_RIFF && type == wanted.fccType;
    if (flags & MMIO_FINDLIST) return id == FOURCC_LIST && type == wanted.fccType;
    if (flags & MMIO_FINDCHUNK) return id == wanted.ckid;
    return true;  // no search flag: the chunk at the current position
}
}  // namespace

int WinmmOpenFileCount(void) {
    std::lock_guard<std::mutex> hold(filesLock);
    return (int)files.size();
}

HMMIO WINAPI mmioOpenA(LPSTR fileName, LPMMIOINFO info, DWORD flags) {
    TraceCall("mmioOpenA(%s, 0x%x)", fileName ? fileName : "NULL", (unsigned)flags);
    if (info == nullptr) return nullptr;  // only memory files exist here, and they need the record
    if (fileName != nullptr || info->fccIOProc != FOURCC_MEM || info->pIOProc != nullptr) {
        info->wErrorRet = MMIOERR_FILENOTFOUND;
        return nullptr;
    }
    // Read-only, fixed-size memory over the caller's block: no write, create or growth.
    if (flags != MMIO_READ || info->pchBuffer == nullptr || info->cchBuffer <= 0 || info->adwInfo[0] != 0) {
        info->wErrorRet = MMIOERR_CANNOTOPEN;
        return nullptr;
    }
    if (LayerHookSaysFail(&LayerHooks::memoryFileOpenFails)) {
        info->wErrorRet = MMIOERR_CANNOTOPEN;
        return nullptr;
    }
    std::lock_guard<std::mutex> hold(filesLock);
    uint32_t handle = nextHandle++;
    files[handle] = MemoryFile{(const BYTE*)info->pchBuffer, (uint64_t)info->cchBuffer, 0};
    info->wErrorRet = MMSYSERR_NOERROR;
    info->hmmio = (HMMIO)(uintptr_t)handle;
    return info->hmmio;
}

MMRESULT WINAPI mmioDescend(HMMIO fileHandle, LPMMCKINFO chunk, const MMCKINFO* parent, UINT flags) {
    std::lock_guard<std::mutex> hold(filesLock);
    MemoryFile* file = FindFile(fileHandle);
    if (file == nullptr) return MMSYSERR_INVALHANDLE;
    if (chunk == nullptr) return MMSYSERR_INVALPARAM;

    uint64_t end = file->size;
    if (parent != nullptr) {
        uint64_t parentEnd = (uint64_t)parent->dwDataOffset + parent->cksize;
        if (parentEnd < end) end = parentEnd;
    }
    const bool search = (flags & (MMIO_FINDCHUNK | MMIO_FINDRIFF | MMIO_FINDLIST)) != 0;
    uint64_t position = file->position;
    while (position + 8 <= end) {
        FOURCC id = ReadFourcc(*file, position);
        DWORD size = ReadFourcc(*file, position + 4);
        uint64_t dataOffset = position + 8;
        const bool hasType = id == FOURCC_RIFF || id == FOURCC_LIST;
        if (hasType && dataOffset + 4 > end) {
            if (!search) return MMIOERR_CANNOTREAD;
            break;  // a form or list without room for its type ends the search
        }
        FOURCC type = hasType ? ReadFourcc(*file, dataOffset) : 0;
        if (Matches(*chunk, id, type, flags)) {
            chunk->ckid = id;
            chunk->cksize = size;
            chunk->fccType = type;
            chunk->dwDataOffset = (DWORD)dataOffset;
            chunk->dwFlags = 0;
            file->position = dataOffset + (hasType ? 4 : 0);
            return MMSYSERR_NOERROR;
        }
        if (!search) break;
        position = dataOffset + size + (size & 1);
    }
    if (!search) return MMIOERR_CANNOTREAD;
    // The position has stepped over every chunk of the region, never beyond its end nor back.
    if (position > end) position = end;
    if (position > file->position) file->position = position;
    return MMIOERR_CHUNKNOTFOUND;
}

LONG WINAPI mmioRead(HMMIO fileHandle, HPSTR buffer, LONG count) {
    std::lock_guard<std::mutex> hold(filesLock);
    MemoryFile* file = FindFile(fileHandle);
    if (file == nullptr || count < 0 || (buffer == nullptr && count > 0)) return -1;
    uint64_t available = file->position < file->size ? file->size - file->position : 0;
    uint64_t bytes = (uint64_t)count < available ? (uint64_t)count : available;
    if (bytes > 0) memcpy(buffer, file->base + file->position, bytes);
    file->position += bytes;
    return (LONG)bytes;
}

MMRESULT WINAPI mmioAscend(HMMIO fileHandle, LPMMCKINFO chunk, UINT flags) {
    (void)flags;
    std::lock_guard<std::mutex> hold(filesLock);
    MemoryFile* file = FindFile(fileHandle);
    if (file == nullptr) return MMSYSERR_INVALHANDLE;
    if (chunk == nullptr) return MMSYSERR_INVALPARAM;
    uint64_t dataEnd = (uint64_t)chunk->dwDataOffset + chunk->cksize;
    uint64_t chunkEnd = dataEnd + (chunk->cksize & 1);
    MMRESULT result = dataEnd <= file->size ? MMSYSERR_NOERROR : MMIOERR_CANNOTSEEK;
    file->position = chunkEnd < file->size ? chunkEnd : file->size;
    return result;
}

MMRESULT WINAPI mmioClose(HMMIO fileHandle, UINT flags) {
    (void)flags;
    TraceCall("mmioClose(0x%x)", (unsigned)HandleValue(fileHandle));
    std::lock_guard<std::mutex> hold(filesLock);
    return files.erase(HandleValue(fileHandle)) == 1 ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
}
