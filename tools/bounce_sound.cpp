// The bounce sound. Twenty milliseconds of near silence, then a knock of two tones and a little
// noise that holds for about 140 ms and fades to the end; 2317 unsigned samples at 8000 Hz. Only
// the four basic operations of double arithmetic and a fixed generator are used, so the samples
// are the same on every machine. An INFO list names the sound after the data.
#include "bounce_sound.h"

#include <cmath>
#include <string_view>

namespace {

constexpr int SAMPLE_RATE = 8000;
constexpr int SAMPLE_COUNT = 2317;
constexpr int ONSET = 160;         // 20 ms
constexpr int ATTACK_END = 240;    // 30 ms
constexpr int FADE_START = 1280;   // 160 ms
constexpr int SILENCE = 128;
constexpr int LOWEST_SAMPLE = 74;
constexpr int HIGHEST_SAMPLE = 180;

// A fixed linear congruential generator; Next gives a value in [-1, 1).
struct NoiseSource {
    uint32_t state = 0x2545F491u;
    double Next(void) {
        state = state * 1664525u + 1013904223u;
        return double(state >> 8) / double(1 << 23) - 1.0;
    }
};

// A sinusoid by rotation of a unit vector; the cosine and sine of the step are given exactly.
struct Oscillator {
    double cosStep, sinStep;
    double x = 1.0, y = 0.0;
    double Next(void) {
        double value = y;
        double nextX = x * cosStep - y * sinStep;
        y = x * sinStep + y * cosStep;
        x = nextX;
        return value;
    }
};

double Envelope(int n) {
    if (n < ONSET) return 0.0;
    if (n < ATTACK_END) return double(n - ONSET) / double(ATTACK_END - ONSET);
    if (n < FADE_START) return 1.0 - 0.2 * double(n - ATTACK_END) / double(FADE_START - ATTACK_END);
    double left = double(SAMPLE_COUNT - n) / double(SAMPLE_COUNT - FADE_START);
    return 0.8 * left * left;
}

Bytes Samples(void) {
    Oscillator low{0.8910065241883679, 0.45399049973954675};   // 600 Hz: 27 degrees a sample
    Oscillator high{0.3826834323650898, 0.9238795325112867};   // 1500 Hz: 67.5 degrees a sample
    NoiseSource noise;
    double wave[SAMPLE_COUNT];
    double highestPeak = 0.0, lowestPeak = 0.0;
    for (int n = 0; n < SAMPLE_COUNT; n++) {
        wave[n] = Envelope(n) * (0.7 * low.Next() + 0.3 * high.Next() + 0.15 * noise.Next());
        if (wave[n] > highestPeak) highestPeak = wave[n];
        if (wave[n] < lowestPeak) lowestPeak = wave[n];
    }
    // Scale each half of the wave so that its peak lands on the lowest or highest sample value.
    Bytes samples;
    for (int n = 0; n < SAMPLE_COUNT; n++) {
        double scaled = wave[n] >= 0 ? wave[n] * (HIGHEST_SAMPLE - SILENCE) / highestPeak
                                     : wave[n] * (SILENCE - LOWEST_SAMPLE) / -lowestPeak;
        if (n < ONSET) scaled = noise.Next() * 1.5;  // a faint hiss before the knock
        samples.push_back(uint8_t(SILENCE + int(std::floor(scaled + 0.5))));
    }
    return samples;
}

// A chunk: identifier, size, data and a pad byte when the size is odd.
void PutChunk(Bytes& out, std::string_view id, const Bytes& data) {
    PutTag(out, id);
    PutU32(out, uint32_t(data.size()));
    PutBytes(out, data);
    if (data.size() % 2) PutU8(out, 0);
}

// An INFO text entry holds its terminating NUL.
void PutInfoText(Bytes& out, std::string_view id, std::string_view text) {
    Bytes data(text.begin(), text.end());
    data.push_back(0);
    PutChunk(out, id, data);
}

}  // namespace

Bytes BounceSoundFile(void) {
    Bytes format;
    PutU16(format, 1);  // PCM
    PutU16(format, 1);  // mono
    PutU32(format, SAMPLE_RATE);
    PutU32(format, SAMPLE_RATE);  // bytes per second
    PutU16(format, 1);            // block alignment
    PutU16(format, 8);            // bits per sample

    Bytes info;
    PutTag(info, "INFO");
    PutInfoText(info, "INAM", "Plivox bounce sound");
    PutInfoText(info, "ISFT", "Plivox resource generator");

    Bytes form;
    PutTag(form, "WAVE");
    PutChunk(form, "fmt ", format);
    PutChunk(form, "data", Samples());
    PutChunk(form, "LIST", info);

    Bytes file;
    PutChunk(file, "RIFF", form);
    return file;
}
