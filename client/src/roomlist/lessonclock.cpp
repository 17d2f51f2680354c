/*
 * Gives the current local time, or the fixed one while a valid time is held in the function's
 * static.
 */
#include "roomlist/lessonclock.h"

namespace {

QDateTime& fixedNow() {
    static QDateTime fixed;
    return fixed;
}

}  // namespace

QDateTime LessonClock::now() { return fixedNow().isValid() ? fixedNow() : QDateTime::currentDateTime(); }

void LessonClock::setNowForTesting(const QDateTime& fixed) { fixedNow() = fixed; }
