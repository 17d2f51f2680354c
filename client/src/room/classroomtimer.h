#pragma once

#include <QObject>

// Stand-in of the class clock: the clock is not built, so there is nothing to stop or save yet.
// stopClass() only says in the log that the class ended.
class ClassRoomTimer : public QObject {
    Q_OBJECT
public:
    static ClassRoomTimer* instance();

    void stopClass();

private:
    ClassRoomTimer() = default;
};
