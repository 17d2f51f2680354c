#pragma once

#include <QWidget>

class MessageTip;
class QLabel;

// Stand-in of the live classroom window, with the members the GUI controller uses. It says that the
// classroom is not built; its Leave button closes the room-operation gate and signals the log-out, as
// the classroom's last leaving step does. Of the media tool bar's actions it has only the opening of
// a file the recording bar asks for.
class ClassRoom : public QWidget {
    Q_OBJECT
public:
    explicit ClassRoom(QWidget* parent = nullptr);

    // Nothing to place yet: the classroom's top-right widgets are not built.
    void showRightTopWidget();
    // Shows the lock state that m_bLock holds.
    void clientLock();
    void showTip(const QString& text, int ms);

    static constexpr int kLockedTipMs = 3000;

    bool m_bLock = true;

public slots:
    // Opens a file or folder the recording bar asks for, in the desktop's program; refused while the
    // screen is locked.
    void onViewFile(QString file);

signals:
    void logout();

private:
    void leave();

    QLabel* m_lockState;
    MessageTip* m_tip = nullptr;
};
