#pragma once

#include <QPointer>
#include <QWidget>

class ClassRoom;

// Stand-in of the pre-class device check: it checks no device. Continue joins the lesson's room,
// starts the class and passes the check; the close button or stopCheck() stops it. Either way
// checkFinished() reports the outcome once; nothing waits for it.
class COvDevDetectionWidget : public QWidget {
    Q_OBJECT
public:
    explicit COvDevDetectionWidget(QWidget* parent = nullptr);

    // Starts the check against `room`; checkFinished(false) follows at once when it was stopped
    // before.
    void startCheck(ClassRoom* room);

signals:
    // true once the class was started on the room, false after a stop.
    void checkFinished(bool passed);

public slots:
    void stopCheck();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void finish(bool passed);

    QPointer<ClassRoom> m_room;
    bool m_running = false;
    bool m_stopped = false;
};
