#pragma once

#include <QString>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

// The buttons at the right of a title strip.
enum class TitleBarButtons {
    None,
    // The close button, 21 x 21, drawn from the three states of ":/image/btn_30.png".
    SpriteClose,
    // 31 x 40, without border, the picture ":/btn/btn/btn_room_close.png" centred on the strip's colour.
    RoomClose,
    // As RoomClose, with the minimise button (":/btn/btn/btn_room_min.png") before it.
    RoomMinimiseAndClose,
};

// The dark strip across the top of a dialog or window: the strip in its background colour with the title
// label (centred, or at the left) and the buttons asked for at the right. The object names are the ones
// the window's tests and style sheets find the parts by. The window sizes the strip and places it.
struct DialogTitleBarStyle {
    QString background = QStringLiteral("rgb(0, 0, 0)");
    // Empty: the title label takes its look from the window's style sheet.
    QString titleStyle = QStringLiteral("color: white; font-size: 14px;");
    bool centred = true;
    TitleBarButtons buttons = TitleBarButtons::None;
    // The width of one state in the sprite close button's picture.
    int closeStateWidth = 21;
    // The room buttons' background around their picture, then under the pointer and while pressed (empty:
    // no change there).
    QString roomButtonBackground = QStringLiteral("transparent");
    QString roomButtonHover = QStringLiteral("#555555");
    QString roomButtonPressed;
    QString barName = QStringLiteral("widgetTitle");
    QString titleName = QStringLiteral("labelTitle");
    QString closeName = QStringLiteral("pushButtonClose");
    QString minimiseName = QStringLiteral("pushButtonMin");
};

struct DialogTitleBar {
    QWidget* bar = nullptr;
    // The strip's row: title (between stretches when centred, else followed by one), then the buttons.
    // A window adds its own parts with insertWidget beside `title` or `minimise`/`close`.
    QHBoxLayout* row = nullptr;
    QLabel* title = nullptr;
    QPushButton* minimise = nullptr;  // null without RoomMinimiseAndClose
    QPushButton* close = nullptr;     // null without a close button
};

DialogTitleBar makeDialogTitleBar(QWidget* parent, const QString& title,
                                  const DialogTitleBarStyle& style = DialogTitleBarStyle());
