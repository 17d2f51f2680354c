/*
 * Keeps a button's sprite and state count and restyles it through ZvUi when either changes. The
 * two setters work in either order: without an image nothing is applied, and a count set earlier
 * is used once the image comes.
 */
#include "common/zvbasebutton.h"

#include "common/zvui.h"

ZvBaseButton::ZvBaseButton(QWidget* parent) : QPushButton(parent) { setAttribute(Qt::WA_LayoutUsesWidgetRect); }

void ZvBaseButton::setBorderImage(const QString& image) {
    if (image == m_borderImage) return;
    m_borderImage = image;
    updateBorderImage();
}

void ZvBaseButton::setSplitNum(int splitNum) {
    if (splitNum == m_splitNum) return;
    m_splitNum = splitNum;
    updateBorderImage();
}

void ZvBaseButton::updateBorderImage() {
    if (!m_borderImage.isEmpty()) ZvUi::setBorderImage(this, m_borderImage, m_splitNum);
}
