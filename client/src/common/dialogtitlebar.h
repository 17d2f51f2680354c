#pragma once

#include <QString>

class QLabel;
class QPushButton;
class QWidget;

// The dark strip across the top of a dialog: "widgetTitle" in its background colour with the title
// "labelTitle" (centred, or at the left) and, when asked for, the close button "pushButtonClose" at the
// right, drawn from the three states of ":/image/btn_30.png". The dialog sizes the strip and places it.
struct DialogTitleBarStyle {
    QString background = QStringLiteral("rgb(0, 0, 0)");
    QString titleStyle = QStringLiteral("color: white; font-size: 14px;");
    bool centred = true;
    bool closeButton = false;
    // The width of one state in the close button's picture.
    int closeStateWidth = 21;
};

struct DialogTitleBar {
    QWidget* bar = nullptr;
    QLabel* title = nullptr;
    QPushButton* close = nullptr;  // null without a close button
};

DialogTitleBar makeDialogTitleBar(QWidget* parent, const QString& title,
                                  const DialogTitleBarStyle& style = DialogTitleBarStyle());
