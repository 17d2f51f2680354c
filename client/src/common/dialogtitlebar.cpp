#include "common/dialogtitlebar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

namespace {

constexpr int kSpriteCloseSide = 21;
constexpr int kRoomButtonWidth = 31;
constexpr int kRoomButtonHeight = 40;

QString spriteCloseStyle(int stateWidth) {
    const QString picture = QStringLiteral("url(:/image/btn_30.png)");
    const QString twice = QString::number(2 * stateWidth);
    const QString once = QString::number(stateWidth);
    return QStringLiteral(
               "QPushButton { border-image: %1 0 %2 0 0; }"
               "QPushButton:hover { border-image: %1 0 %3 0 %3; }"
               "QPushButton:pressed { border-image: %1 0 0 0 %2; }")
        .arg(picture, twice, once);
}

QString roomButtonStyle(const QString& picture, const DialogTitleBarStyle& style) {
    QString sheet = QStringLiteral(
                        "QPushButton { border: none; background: %1; background-image: url(%2);"
                        " background-position: center; background-repeat: no-repeat; }")
                        .arg(style.roomButtonBackground, picture);
    if (!style.roomButtonHover.isEmpty())
        sheet += QStringLiteral("QPushButton:hover { background-color: %1; }").arg(style.roomButtonHover);
    if (!style.roomButtonPressed.isEmpty())
        sheet += QStringLiteral("QPushButton:pressed { background-color: %1; }").arg(style.roomButtonPressed);
    return sheet;
}

QPushButton* roomButton(QWidget* bar, const QString& name, const QString& picture, const DialogTitleBarStyle& style) {
    auto* button = new QPushButton(bar);
    button->setObjectName(name);
    button->setFixedSize(kRoomButtonWidth, kRoomButtonHeight);
    button->setStyleSheet(roomButtonStyle(picture, style));
    return button;
}

}  // namespace

DialogTitleBar makeDialogTitleBar(QWidget* parent, const QString& title, const DialogTitleBarStyle& style) {
    DialogTitleBar made;
    made.bar = new QWidget(parent);
    made.bar->setObjectName(style.barName);
    made.bar->setAttribute(Qt::WA_StyledBackground, true);
    made.bar->setStyleSheet(QStringLiteral("#%1 { background-color: %2; }").arg(style.barName, style.background));
    made.row = new QHBoxLayout(made.bar);
    made.title = new QLabel(title, made.bar);
    made.title->setObjectName(style.titleName);
    if (!style.titleStyle.isEmpty()) made.title->setStyleSheet(style.titleStyle);
    if (style.centred) made.row->addStretch();
    made.row->addWidget(made.title);
    made.row->addStretch();
    switch (style.buttons) {
        case TitleBarButtons::None:
            break;
        case TitleBarButtons::SpriteClose:
            made.close = new QPushButton(made.bar);
            made.close->setObjectName(style.closeName);
            made.close->setFixedSize(kSpriteCloseSide, kSpriteCloseSide);
            made.close->setStyleSheet(spriteCloseStyle(style.closeStateWidth));
            break;
        case TitleBarButtons::RoomMinimiseAndClose:
            made.minimise =
                roomButton(made.bar, style.minimiseName, QStringLiteral(":/btn/btn/btn_room_min.png"), style);
            made.row->addWidget(made.minimise);
            [[fallthrough]];
        case TitleBarButtons::RoomClose:
            made.close = roomButton(made.bar, style.closeName, QStringLiteral(":/btn/btn/btn_room_close.png"), style);
            break;
    }
    if (made.close) made.row->addWidget(made.close);
    return made;
}
