#pragma once

#include <QDateTime>

// The local time the lesson rows judge their join window by. Tests fix it so a row can be put just
// inside or just outside the window; the program always reads the system clock.
class LessonClock {
public:
    static QDateTime now();

    // A valid time fixes the clock; a null one hands it back to the system.
    static void setNowForTesting(const QDateTime& fixed);
};
