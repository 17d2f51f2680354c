/*
 * A picture label that carries a PptThumbCover as its child; whether the cover is hidden is the
 * only record of the selection.
 */
#include "room/ppt/pptthumbwidget.h"

#include <QDebug>

#include "common/accessiblebuttons.h"
#include "room/ppt/pptthumbcover.h"

PptThumbWidget::PptThumbWidget(QWidget* parent) : QLabel(parent), m_cover(new PptThumbCover(this)) {
    setScaledContents(true);
    m_cover->hide();
    AccessibleButtons::markClickable(this, QAccessible::Button);
}

void PptThumbWidget::setSelected(bool selected) {
    qDebug() << (selected ? "true" : "false");
    m_cover->setVisible(selected);
}

// isVisible() would be false for a selected thumbnail whose window is not shown; isHidden() looks
// at the cover's own state.
bool PptThumbWidget::isSelected() const { return !m_cover->isHidden(); }

// The page number names the thumbnail for a reader too.
void PptThumbWidget::setText(const QString& text) {
    // The text goes to the cover, because QLabel::setText() would replace the picture.
    m_cover->setText(text);
    setAccessibleName(text);
}

void PptThumbWidget::mousePressEvent(QMouseEvent*) { emit clicked(); }

void PptThumbWidget::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    // No layout holds the cover, so it is fitted to the thumbnail by hand at each resize.
    m_cover->setGeometry(rect());
}
