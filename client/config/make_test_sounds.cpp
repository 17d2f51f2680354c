// Writes the speaker test's two sounds in the engine's raw playout format (signed 16-bit
// little-endian PCM, 44100 Hz, two channels interleaved, no header): a short tone and silence of
// the same length.
//   make_test_sounds TONE_FILE SILENCE_FILE
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kSampleRate = 44100;
constexpr int kChannels = 2;
constexpr double kSeconds = 1.5;
constexpr double kToneHz = 660.0;
// A quarter of full scale: clearly audible without being harsh.
constexpr double kAmplitude = 0.25;
// Fade in and out so the tone starts and ends without a click.
constexpr double kFadeSeconds = 0.02;

std::vector<int16_t> tone(bool silent) {
    const int frames = static_cast<int>(kSampleRate * kSeconds);
    const int fadeFrames = static_cast<int>(kSampleRate * kFadeSeconds);
    const double pi = std::acos(-1.0);
    std::vector<int16_t> samples;
    samples.reserve(static_cast<size_t>(frames) * kChannels);
    for (int frame = 0; frame < frames; ++frame) {
        double envelope = 1.0;
        if (frame < fadeFrames) envelope = double(frame) / fadeFrames;
        if (frames - frame < fadeFrames) envelope = double(frames - frame) / fadeFrames;
        const double value = silent ? 0.0 : kAmplitude * envelope * std::sin(2.0 * pi * kToneHz * frame / kSampleRate);
        const auto sample = static_cast<int16_t>(std::lround(value * 32767.0));
        for (int channel = 0; channel < kChannels; ++channel) samples.push_back(sample);
    }
    return samples;
}

bool write(const char* path, const std::vector<int16_t>& samples) {
    FILE* file = std::fopen(path, "wb");
    if (!file) {
        std::perror(path);
        return false;
    }
    bool ok = true;
    for (int16_t sample : samples) {
        const auto bits = static_cast<uint16_t>(sample);
        const unsigned char bytes[2] = {static_cast<unsigned char>(bits & 0xFFu),
                                        static_cast<unsigned char>(bits >> 8)};
        ok = ok && std::fwrite(bytes, 1, 2, file) == 2;
    }
    ok = std::fclose(file) == 0 && ok;
    if (!ok) std::fprintf(stderr, "%s: write failed\n", path);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s TONE_FILE SILENCE_FILE\n", argv[0]);
        return 2;
    }
    return write(argv[1], tone(false)) && write(argv[2], tone(true)) ? 0 : 1;
}
