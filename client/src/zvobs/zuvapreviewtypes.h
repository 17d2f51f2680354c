#pragma once

#include <QColor>
#include <cstdint>

// How a preview widget is used; stored, nothing depends on it. The video page passes 1.
enum OBSMode { OBSMode_Default = 0, OBSMode_Preview = 1 };

// The engine video a preview widget sets up: frame rate (numerator, denominator 1) and output size.
struct ZvVideoInfo {
    int32_t fps = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// The thumbnail tap: picture mode non-zero asks for RGB32 images, zero for I420 data.
struct ZvThumbVideoInfo {
    int32_t mode = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// Nudge direction of the selected items.
enum class MoveDir { Up = 0, Down = 1, Left = 2, Right = 3 };

// A colour as the engine packs it: alpha<<24 | blue<<16 | green<<8 | red.
uint32_t QColorToInt(const QColor& color);
