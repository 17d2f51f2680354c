#include "room/classroomtimer.h"

#include <QDebug>

ClassRoomTimer* ClassRoomTimer::instance() {
    static ClassRoomTimer* const timer = new ClassRoomTimer;
    return timer;
}

void ClassRoomTimer::stopClass() { qDebug() << "Class clock stopped (the class clock is not built yet)"; }
