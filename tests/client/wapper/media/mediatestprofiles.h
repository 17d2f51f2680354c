#pragma once

#include <QString>

#include "common/moption.h"
#include "wapper/streamprofile.h"

// Writes camera stream settings of "WIDTHxHEIGHT" into the face and main groups of the options store (a
// fresh store has none, and a publish needs a size); the extra video gets the same.
inline void setCameraProfiles(const QString& size) {
    const int width = size.section('x', 0, 0).toInt();
    const int height = size.section('x', 1, 1).toInt();
    for (const char* group : {StreamProfile::kFaceGroup, StreamProfile::kMainGroup, StreamProfile::kVideoGroup}) {
        MOption* options = MOption::instance();
        options->setOption(width, "width", group);
        options->setOption(height, "height", group);
        options->setOption(15, "maxframerate", group);
        options->setOption(400, "maxbitrate", group);
        options->setOption(100, "minbitrate", group);
        options->setOption(300, "targetbitrate", group);
        options->setOption(300, "startbitrate", group);
        options->setOption(3, "cpu", group);
    }
}
