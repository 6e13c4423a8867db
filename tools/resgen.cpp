// plivox-resgen: writes the bitmap, sound and icon files that the resource script embeds.
// Usage: plivox-resgen <output-directory>. The output depends on nothing but this program.
#include <cstdio>
#include <string>

#include "ball_pictures.h"
#include "bounce_sound.h"
#include "monitor_icon.h"

namespace {

// Creates or overwrites one file and reports failure on stderr. The directory must already exist,
// since fopen doesn't create it.
bool WriteFile(const std::string& directory, const char* name, const Bytes& bytes) {
    const std::string path = directory + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "plivox-resgen: cannot create %s\n", path.c_str());
        return false;
    }
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose stands first so that the file is closed even after a short write; its result counts
    // because buffered data may fail only then.
    written = std::fclose(file) == 0 && written;
    if (!written) std::fprintf(stderr, "plivox-resgen: cannot write %s\n", path.c_str());
    return written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: plivox-resgen <output-directory>\n");
        return 2;
    }
    const std::string directory = argv[1];
    bool ok = true;
    // Here and below, ok comes after the call: with ok first, one failure would short-circuit the
    // remaining files.
    for (int ball = 0; ball < 4; ball++)
        ok = WriteFile(directory, ballColourTable[ball].fileName, BallBitmapFile(ball)) && ok;
    ok = WriteFile(directory, "mask.bmp", MaskBitmapFile()) && ok;
    ok = WriteFile(directory, "ballsound.wav", BounceSoundFile()) && ok;
    ok = WriteFile(directory, "plivox.ico", MonitorIconFile()) && ok;
    // Exit code 1 means at least one file failed; 2 is kept for wrong usage.
    return ok ? 0 : 1;
}
