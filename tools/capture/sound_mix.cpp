// The sound mixer and WAVE writer of the capture tool.
#include "tools/capture/sound_mix.h"

#include <algorithm>
#include <cstdio>

namespace {
// One sample frame of a buffer, channels averaged, as signed 16-bit; 0 for formats not read.
int FrameValue(const HeadlessSoundWrite& play, size_t frame) {
    const WAVEFORMATEX& format = play.format;
    // A channel count of zero is read as one, which also keeps the division at the end valid.
    // MixPlays sizes its frames by the same rule, so both agree on where a frame starts.
    const unsigned channels = format.nChannels ? format.nChannels : 1;
    const unsigned bytesPerSample = format.wBitsPerSample / 8;
    if (format.wFormatTag != WAVE_FORMAT_PCM || (bytesPerSample != 1 && bytesPerSample != 2)) return 0;
    const size_t at = frame * channels * bytesPerSample;
    int sum = 0;
    for (unsigned channel = 0; channel < channels; channel++) {
        const BYTE* sample = play.samples.data() + at + channel * bytesPerSample;
        // Unsigned 8-bit samples are silent at 128, so 0 becomes -32768 and 255 becomes 32512. The
        // 16-bit bytes are low byte first, and the cast restores the sign: FF FF gives -1.
        sum += bytesPerSample == 1 ? (sample[0] - 128) * 256 : (int16_t)(sample[0] | sample[1] << 8);
    }
    // Without the cast the division would be unsigned and negative sums would come out wrong.
    return sum / (int)channels;
}

void AppendLe(std::vector<uint8_t>& to, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; i++) to.push_back((uint8_t)(value >> (8 * i)));
}
}  // namespace

std::vector<int16_t> MixPlays(const std::vector<HeadlessSoundWrite>& plays, uint64_t endMs, uint32_t rate) {
    // Sums are 32 bits wide so that overlapping loud buffers don't wrap before the clamp.
    std::vector<int32_t> sum((size_t)(endMs * rate / 1000), 0);
    for (const HeadlessSoundWrite& play : plays) {
        const WAVEFORMATEX& format = play.format;
        const size_t frameBytes = (size_t)std::max<unsigned>(format.nChannels, 1) * (format.wBitsPerSample / 8);
        // Fewer than 8 bits per sample gives zero frame bytes, which would divide by zero below; a
        // zero rate would hold frame 0 to the end of the track.
        if (frameBytes == 0 || format.nSamplesPerSec == 0) continue;
        const size_t frames = play.samples.size() / frameBytes;
        const size_t first = (size_t)(play.startMs * rate / 1000);
        for (size_t out = first; out < sum.size(); out++) {
            // Rounds down: an 11025 Hz buffer in a 22050 Hz track yields frames 0, 0, 1, 1.
            size_t frame = (size_t)((uint64_t)(out - first) * format.nSamplesPerSec / rate);
            if (frame >= frames) break;
            sum[out] += FrameValue(play, frame);
        }
    }
    std::vector<int16_t> track(sum.size());
    // Clipping waits until all buffers are in, so 30000 + 10000 - 20000 stays 20000.
    for (size_t i = 0; i < sum.size(); i++) track[i] = (int16_t)std::clamp(sum[i], -32768, 32767);
    return track;
}

bool WriteWav(const std::string& path, const std::vector<int16_t>& track, uint32_t rate, std::string* error) {
    const uint32_t dataBytes = (uint32_t)(track.size() * 2);
    std::vector<uint8_t> bytes;
    bytes.insert(bytes.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own 8-byte header: 100 samples give 236 in a 244-byte file.
    AppendLe(bytes, 4 + 8 + 16 + 8 + dataBytes, 4);
    bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    AppendLe(bytes, 16, 4);
    AppendLe(bytes, WAVE_FORMAT_PCM, 2);
    AppendLe(bytes, 1, 2);  // mono
    AppendLe(bytes, rate, 4);
    AppendLe(bytes, rate * 2, 4);
    AppendLe(bytes, 2, 2);   // block alignment
    AppendLe(bytes, 16, 2);  // bits per sample
    bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
    AppendLe(bytes, dataBytes, 4);
    for (int16_t sample : track) AppendLe(bytes, (uint16_t)sample, 2);

    FILE* file = fopen(path.c_str(), "wb");
    bool written = file && fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Closing flushes buffered data, so a failed write may show only here.
    if (file && fclose(file) != 0) written = false;
    if (!written) *error = "cannot write " + path;
    return written;
}
