/*
 * Builds a dialog's title strip out of child widgets and style sheets and returns pointers to its
 * parts. Qt's parent chain owns them: the strip belongs to the given parent, the label and button
 * to the strip. No signal is connected here, so the caller wires up the close button.
 */
#include "common/dialogtitlebar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

namespace {

constexpr int kCloseSide = 21;

// The border-image cuts (top, right, bottom, left) leave one state of the picture. At a state
// width of 21, normal cuts 42 pixels off the right, hover 21 off both sides, pressed 42 off the
// left.
QString closeButtonStyle(int stateWidth) {
    const QString picture = QStringLiteral("url(:/image/btn_30.png)");
    const QString twice = QString::number(2 * stateWidth);
    const QString once = QString::number(stateWidth);
    return QStringLiteral(
               "QPushButton { border-image: %1 0 %2 0 0; }"
               "QPushButton:hover { border-image: %1 0 %3 0 %3; }"
               "QPushButton:pressed { border-image: %1 0 0 0 %2; }")
        .arg(picture, twice, once);
}

}  // namespace

DialogTitleBar makeDialogTitleBar(QWidget* parent, const QString& title, const DialogTitleBarStyle& style) {
    DialogTitleBar made;
    made.bar = new QWidget(parent);
    made.bar->setObjectName(QStringLiteral("widgetTitle"));
    made.bar->setAttribute(Qt::WA_StyledBackground, true);
    made.bar->setStyleSheet(QStringLiteral("#widgetTitle { background-color: %1; }").arg(style.background));
    auto* row = new QHBoxLayout(made.bar);
    made.title = new QLabel(title, made.bar);
    made.title->setObjectName(QStringLiteral("labelTitle"));
    made.title->setStyleSheet(style.titleStyle);
    // Stretches on both sides centre the title; the trailing one alone keeps it at the left and
    // pushes the button right.
    if (style.centred) row->addStretch();
    row->addWidget(made.title);
    row->addStretch();
    if (style.closeButton) {
        made.close = new QPushButton(made.bar);
        made.close->setObjectName(QStringLiteral("pushButtonClose"));
        made.close->setFixedSize(kCloseSide, kCloseSide);
        made.close->setStyleSheet(closeButtonStyle(style.closeStateWidth));
        row->addWidget(made.close);
    }
    return made;
}
