#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

namespace Ui {
class ZvDesktopItem;
}
class QLabel;

// A thumbnail tile of a desktop or window with its title elided to the tile's width.
class ZvDesktopItem : public QWidget {
    Q_OBJECT
public:
    explicit ZvDesktopItem(QWidget* parent = nullptr);
    ~ZvDesktopItem() override;

    void setTitleText(const QString& text);
    // A null picture leaves the shown one.
    void setPixmap(const QPixmap& p);

    QLabel* titleLabel() const;
    QLabel* pictureLabel() const;

private:
    Ui::ZvDesktopItem* ui;
};
