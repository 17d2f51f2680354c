#pragma once

#include <QWidget>

class MediaToolBarToolTip;
class QAbstractButton;
class QButtonGroup;
class Ui_MediaToolBar;

// The classroom's media tool bar: a column of picture buttons (drawing tools, cloud video, screen
// sharing, screenshot or quick note, courseware, file transfer, lock, flower, recording). A student
// sees three of them. It reports clicks by id; the classroom acts and enables or hides buttons.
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
