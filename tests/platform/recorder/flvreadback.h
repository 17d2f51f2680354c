// Reading a recording back with GStreamer: its H.264 video and AAC audio decoded, its duration, a
// picture and the sound; seeks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zvrecordertest {

struct FlvContent {
    std::string error;  // empty when the file was read to its end as H.264 + AAC FLV
    int width = 0, height = 0;
    double durationSec = 0;   // as the file states it
    double lastVideoSec = 0;  // stamp of the last picture
    long frames = 0;
    int red = -1, green = -1, blue = -1;  // centre pixel of the picture nearest 1 s
    std::vector<uint8_t> picture;         // that picture, RGB, width * 3 bytes a row
    std::vector<int16_t> sound;           // mono 16 kHz
};

// The pixel at (x, y) is sampled, the centre when x is negative.
FlvContent readFlv(const std::string& path, double sampleSec = 1.0, int x = -1, int y = -1);

// A PNG of width x height in one colour (0xAARRGGBB); false when it could not be written.
bool writePng(const std::string& path, int width, int height, uint32_t argb);

// Relative level of `frequency` in 16 kHz sound (Goertzel power per sample, 0..~0.25 for a full sine).
double toneLevel(const std::vector<int16_t>& sound, double frequency);

// Seeks a paused player to `fraction` of the duration, checks where it landed and plays to the end;
// empty when both happened, else what went wrong.
std::string seekAndPlayToEnd(const std::string& path, double fraction);

}  // namespace zvrecordertest
