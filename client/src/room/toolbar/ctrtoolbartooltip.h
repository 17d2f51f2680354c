#pragma once

#include <QWidget>

class Ui_CtrToolbarToolTip;

// The view-switch bar's hover label: a small frameless top-level window with a downward arrow.
class CtrToolbarToolTip : public QWidget {
    Q_OBJECT
public:
    explicit CtrToolbarToolTip(QWidget* parent = nullptr);
    ~CtrToolbarToolTip() override;

    void setToolTipContent(const QString& text);
    QString toolTipContent() const;

protected:
    void enterEvent(QEvent* event) override;

private:
    Ui_CtrToolbarToolTip* ui;
};
