#pragma once

#include <QWidget>

class Ui_MediaToolBarToolTip;

// The media tool bar's hover label: a small frameless top-level window with an arrow to the right.
class MediaToolBarToolTip : public QWidget {
    Q_OBJECT
public:
    explicit MediaToolBarToolTip(QWidget* parent = nullptr);
    ~MediaToolBarToolTip() override;

    void setToolTipContent(const QString& text);
    QString toolTipContent() const;

private:
    Ui_MediaToolBarToolTip* ui;
};
