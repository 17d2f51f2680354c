/*
 * Shows a picture above or beside a title in labels from the form, starting with a black picture
 * until setPixmap() brings a real one.
 */
#include "zvdesktopitem.h"

#include <QFontMetrics>

#include "ui_zvdesktopitem.h"

ZvDesktopItem::ZvDesktopItem(QWidget* parent) : QWidget(parent), ui(new Ui::ZvDesktopItem) {
    ui->setupUi(this);
    ui->widget->setFixedHeight(22);
    ui->pixLabel->setScaledContents(true);
    QPixmap black(140, 88);
    black.fill(Qt::black);
    ui->pixLabel->setPixmap(black);
    ui->titleLabel->setObjectName("desktopLabel");
    // Taken from the width at construction; a later resize does not change where titles are cut.
    ui->titleLabel->setFixedWidth(width() - 10);
}

ZvDesktopItem::~ZvDesktopItem() { delete ui; }

void ZvDesktopItem::setTitleText(const QString& text) {
    const QFontMetrics metrics(ui->titleLabel->font());
    ui->titleLabel->setText(metrics.elidedText(text, Qt::ElideRight, ui->titleLabel->width()));
    // The tooltip keeps the full text that eliding may shorten.
    ui->titleLabel->setToolTip(text);
}

void ZvDesktopItem::setPixmap(const QPixmap& p) {
    if (!p.isNull()) ui->pixLabel->setPixmap(p);
}

QLabel* ZvDesktopItem::titleLabel() const { return ui->titleLabel; }

QLabel* ZvDesktopItem::pictureLabel() const { return ui->pixLabel; }
