#pragma once

#include <QWidget>

class ClassRoomTimer;
class QAbstractButton;
class QButtonGroup;
class Ui_TitleBar;

// The strip across the top of the classroom: logo, class time, "user, course" and the buttons
// problem report (5), minimise (4), full screen (1), exit full screen (2) and close (6). It only
// reports which button was pressed; the classroom acts. While the teacher has locked the students'
// clients, minimise and exit full screen are refused with a tip.
class TitleBar : public QWidget {
    Q_OBJECT
public:
    enum ButtonId { Full = 1, ExitFull = 2, Min = 4, Question = 5, Close = 6 };
    static constexpr int kLockedTipMs = 3000;
    // The widest the account and lesson name may make the title strip's text.
    static constexpr int kMaxCourseNameWidth = 480;

    // The time label follows `clock`, or the process-wide class clock when none is given.
    explicit TitleBar(QWidget* parent = nullptr, ClassRoomTimer* clock = nullptr);
    ~TitleBar() override;

    // True (refused) for minimise and exit full screen while locked, after showing the tip.
    bool buttonFilter(QWidget* window, int id);
    void setLock(bool locked);
    bool isLocked() const { return m_locked; }
    void setFullScreen(bool fullScreen);
    bool isFullScreen() const { return m_fullScreen; }
    QAbstractButton* button(int id) const;
    // "account, lesson" beside the clock, as wide as its text needs (cut beyond the limit).
    void showCourseName(const QString& text);
    // The lesson's name after the logged-in account's ("account, lesson"); the classroom hands it in.
    void setCourseName(const QString& course);

signals:
    void onGroupClicked(int id);
    // A tip for the classroom to show (a refused button while locked).
    void tipRequested(QString text, int ms);

public slots:
    void onButtonClicked(int id);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Ui_TitleBar* ui;
    QButtonGroup* m_group;
    bool m_locked = false;
    bool m_fullScreen = true;
};
