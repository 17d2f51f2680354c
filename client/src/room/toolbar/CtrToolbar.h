#pragma once

#include <QWidget>

class CtrToolbarToolTip;
class QAbstractButton;
class QButtonGroup;
class Ui_CtrToolbar;

// The view-switch bar: four checkable picture buttons (lectern, desk, interaction, multimedia), one
// checked at a time. It reports clicks by id; the classroom switches the pages and checks buttons
// from code. Its hover label sits over the button under the pointer.
class CtrToolbar : public QWidget {
    Q_OBJECT
public:
    enum ENUM_TOOLBAR_CTL { BTN_PPT = 0, BTN_WRITE = 1, BTN_CHAT = 2, BTN_MEDIA = 3 };
    // The hover label stands this far above the row.
    static constexpr int kTipRise = 30;

    explicit CtrToolbar(QWidget* parent = nullptr);
    ~CtrToolbar() override;

    QAbstractButton* button(ENUM_TOOLBAR_CTL id) const;
    CtrToolbarToolTip* toolTip() const { return m_tip; }
    // The hover text of a button id, empty for others.
    static QString hoverText(int id);

signals:
    void onDealBtnClicked(int id);
    void sig_mouseHoverMeida();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Ui_CtrToolbar* ui;
    QButtonGroup* m_group;
    CtrToolbarToolTip* m_tip;
};
