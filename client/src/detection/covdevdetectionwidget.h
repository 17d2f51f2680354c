#pragma once

#include <QPointer>
#include <QWidget>

class ClassRoom;
class QEventLoop;

// Stand-in of the pre-class device check: it checks no device. Continue joins the lesson's room,
// starts the class and passes the check; the close button or stopCheck() stops it.
class COvDevDetectionWidget : public QWidget {
    Q_OBJECT
public:
    explicit COvDevDetectionWidget(QWidget* parent = nullptr);

    // Waits for Continue (true) or a stop (false).
    bool startCheck(ClassRoom* room);

public slots:
    void stopCheck();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void finish(bool passed);

    QEventLoop* m_loop = nullptr;
    QPointer<ClassRoom> m_room;
    bool m_stopped = false;
    bool m_passed = false;
};
