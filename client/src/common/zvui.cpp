/*
 * Turns one horizontal sprite into a style sheet that shows a different cell for each widget
 * state. Both setBorderImage() forms end in applySprite(), which measures the normal picture,
 * fixes the widget to one cell and fills the templates with the cuts that hide the other cells.
 * The two forms differ in their template set: one sprite for both check states, or a second sprite
 * for the checked state.
 */
#include "common/zvui.h"

#include <QPixmap>
#include <QStringList>
#include <QWidget>

namespace {

constexpr int kDefaultStates = 4;

// One style-sheet template per block; %1 class name, %2 sprite, %3 right cut, %4 left cut, %5 checked sprite.
struct Templates {
    QString size;
    QString normal;
    QString hover;
    QString pressed;
    QString disabled;
    bool pair;  // the templates also carry %5, the checked sprite
};

// Width and height each appear twice, as minimum and maximum, so the sheet pins the same size as
// setFixedSize().
const QString kSizeTemplate =
    QStringLiteral("%1 { min-width: %2px; max-width: %2px; min-height: %3px; max-height: %3px; }");

// The numbers after url() are the top, right, bottom and left cuts. With a single sprite a checked
// widget has no picture of its own and borrows the pressed cell.
const Templates& singleTemplates() {
    static const Templates t{
        kSizeTemplate,
        QStringLiteral("%1 {border-image: url(%2) 0 %3 0 %4} \n"),
        QStringLiteral("%1:hover, %1:checked:hover {border-image: url(%2) 0 %3 0 %4} \n"),
        QStringLiteral("%1:pressed, %1:checked:pressed, %1:checked {border-image: url(%2) 0 %3 0 %4} \n"),
        QStringLiteral("%1:disabled {border-image: url(%2) 0 %3 0 %4} \n"),
        false,
    };
    return t;
}

// Each block carries a plain and a :checked rule with the same cuts, so the checked sprite must
// have the same cell layout as the normal one.
const Templates& pairTemplates() {
    static const Templates t{
        kSizeTemplate,
        QStringLiteral("%1 {border-image: url(%2) 0 %3 0 %4;} \n%1:checked {border-image: url(%5) 0 %3 0 %4;} \n"),
        QStringLiteral("%1:hover {border-image: url(%2) 0 %3 0 %4;} \n"
                       "%1:checked:hover {border-image: url(%5) 0 %3 0 %4;} \n"),
        QStringLiteral("%1:pressed {border-image: url(%2) 0 %3 0 %4;} \n"
                       "%1:checked:pressed {border-image: url(%5) 0 %3 0 %4;} \n"),
        QStringLiteral("%1:disabled {border-image: url(%2) 0 %3 0 %4;} \n"
                       "%1:checked:disabled {border-image: url(%5) 0 %3 0 %4;} \n"),
        true,
    };
    return t;
}

// Shared steps of both forms: cut the sprite into n cells, fix the size, write the blocks
// in the order size, normal, disabled, pressed, hover.
void applySprite(QWidget* widget, const Templates& t, const QString& image, const QString& checkedImage, int splitNum) {
    if (!widget) return;
    const QPixmap pixmap(image);
    if (pixmap.isNull()) return;

    const int spriteW = pixmap.width();
    const int spriteH = pixmap.height();
    const int n = (splitNum >= 1 && splitNum <= kDefaultStates) ? splitNum : kDefaultStates;
    // Integer division: a 402 px sprite with 4 states gives 100 px cells. A sprite narrower than
    // its state count gives 0 and is refused on the next line.
    const int w = spriteW / n;
    if (w <= 0 || spriteH <= 0) return;

    widget->setFixedSize(w, spriteH);

    const QString className = QString::fromLatin1(widget->metaObject()->className());
    // One multi-argument call per block, so a '%' inside a path is never taken for a placeholder.
    auto block = [&](const QString& tpl, int rightCut, int leftCut) {
        const QString right = QString::number(rightCut);
        const QString left = QString::number(leftCut);
        return t.pair ? tpl.arg(className, image, right, left, checkedImage) : tpl.arg(className, image, right, left);
    };

    QString sheet = t.size.arg(className, QString::number(w), QString::number(spriteH));
    // A cell is chosen by cutting away what lies beside it. For a 400 px sprite with 4 states,
    // normal cuts 300 right and 0 left, hover 200 and 100, pressed 100 and 200, disabled 0 and
    // 300.
    sheet += block(t.normal, spriteW - w, 0);
    switch (n) {
        case 2:
            sheet += block(t.hover, 0, spriteW - w);
            break;
        case 3:
            sheet += block(t.pressed, 0, spriteW - w);
            sheet += block(t.hover, w, spriteW - 2 * w);
            break;
        case 4:
            sheet += block(t.disabled, 0, spriteW - w);
            sheet += block(t.pressed, w, spriteW - 2 * w);
            sheet += block(t.hover, 2 * w, spriteW - 3 * w);
            break;
        // A single state needs nothing beyond the normal block.
        default:
            break;
    }
    widget->setStyleSheet(sheet);
}

}  // namespace

void ZvUi::setBorderImage(QWidget* widget, const QString& image, int splitNum) {
    // Empty parts are kept, so "a.png;" still counts as two and takes the pair form with an empty
    // checked path.
    const QStringList parts = image.split(QLatin1Char(';'), Qt::KeepEmptyParts, Qt::CaseSensitive);
    if (parts.size() == 2) {
        setBorderImage(widget, parts.at(0), parts.at(1), splitNum);
        return;
    }
    // Three or more parts are ambiguous, and the widget is left as it was.
    if (parts.size() > 2) return;
    applySprite(widget, singleTemplates(), image, QString(), splitNum);
}

void ZvUi::setBorderImage(QWidget* widget, const QString& normalImage, const QString& checkedImage, int splitNum) {
    applySprite(widget, pairTemplates(), normalImage, checkedImage, splitNum);
}
