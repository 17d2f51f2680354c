#pragma once

#include <QWidget>

class MediaToolBarToolTip;
class QAbstractButton;
class QButtonGroup;
class Ui_MediaToolBar;

// The classroom's media tool bar: a column of picture buttons (drawing tools, cloud video, screen
// sharing, screenshot or quick note, courseware, file transfer, lock, flower, recording). A student
// sees three of them. It reports presses by id; the classroom acts and enables or hides buttons.
// A checkable button reports its change of state, so a screen reader's toggle, which changes the
// state without a click, acts as a click does.
class MediaToolBar : public QWidget {
    Q_OBJECT
public:
    enum ENUM_MEDIA_HORIZONTALLY {
        BTN_TOOL = 0,
        BTN_VIDEO = 1,
        BTN_SHARE = 2,
        BTN_SCREENSHOT = 3,
        BTN_PPT = 4,
        BTN_TRANSFER = 5,
        BTN_LOCK = 6,
        BTN_FLOWER = 7,
        BTN_RECORD = 8
    };
    static constexpr int kWidth = 46;
    static constexpr int kStudentHeight = 196;
    static constexpr int kTeacherHeight = 380;

    explicit MediaToolBar(QWidget* parent = nullptr);
    ~MediaToolBar() override;

    QAbstractButton* button(ENUM_MEDIA_HORIZONTALLY id) const;
    void setToolBtnEnable(ENUM_MEDIA_HORIZONTALLY id, bool enable, const QString& tip);
    // Shows a state the classroom set (a lock from the room), without reporting it as a press.
    void setChecked(ENUM_MEDIA_HORIZONTALLY id, bool checked);
    MediaToolBarToolTip* toolTip() const { return m_tip; }
    // The hover text of a button id as the role reads it now; empty for other ids.
    static QString hoverText(int id);

signals:
    void onDealMediaBtnClicked(int id);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Ui_MediaToolBar* ui;
    QButtonGroup* m_group;
    MediaToolBarToolTip* m_tip = nullptr;
};
