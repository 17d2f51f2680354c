/*
 * Lays a badge and two buttons over a picture and picks from a few flags which of them show.
 * Changes of the editable, hover or zoom state end in updateBtn, which sets visibility and
 * position together. A click on the zoom button or a double-click resizes nothing here: it emits a
 * signal with the current state, and scaledTo and restore do the work when called.
 */
#include "room/toolbar/noteimagewidget.h"

#include <QLabel>
#include <QPushButton>

NoteImageWidget::NoteImageWidget(QWidget* parent)
    : ImageWidget(parent),
      m_savedBadge(new QLabel(tr("saved"), this)),
      m_deleteButton(new QPushButton(this)),
      m_scaleButton(new QPushButton(this)) {
    m_savedBadge->setObjectName("savedBadge");
    m_savedBadge->setFixedSize(kBadgeWidth, kBadgeHeight);
    m_savedBadge->setStyleSheet("color: #ffffff; background: rgba(0, 0, 0, 128); font-size:12px;");
    m_savedBadge->setAlignment(Qt::AlignCenter);
    m_savedBadge->hide();

    m_deleteButton->setObjectName("deleteButton");
    m_deleteButton->setMinimumSize(kDeleteSize, kDeleteSize);
    m_deleteButton->setMaximumSize(kDeleteSize, kDeleteSize);
    m_deleteButton->setStyleSheet("border: none; background-image: url(:/image/deleteFile.jpg)");
    m_deleteButton->hide();
    connect(m_deleteButton, &QPushButton::clicked, this, &NoteImageWidget::closeImage);

    m_scaleButton->setObjectName("scaleButton");
    m_scaleButton->setFixedSize(kScaleSize, kScaleSize);
    m_scaleButton->setStyleSheet("border: none; background-image: url(:/image/btnScale.png)");
    m_scaleButton->hide();
    connect(m_scaleButton, &QPushButton::clicked, this, &NoteImageWidget::onScaleClicked);
}

void NoteImageWidget::setEditable(bool editable) {
    m_editable = editable;
    updateBtn();
}

void NoteImageWidget::setIsSave(bool saved) {
    m_saved = saved;
    updateBtn();
}

void NoteImageWidget::scaledTo(int width) {
    // Read before the width is replaced, because restore() needs it; a second call without
    // restore() overwrites it.
    m_restoreWidth = getImgWidth();
    setImgWidth(width);
    m_scaled = true;
    updateBtn();
}

void NoteImageWidget::restore() {
    setImgWidth(m_restoreWidth);
    m_scaled = false;
    updateBtn();
}

void NoteImageWidget::onScaleClicked() { emit doubleClicked(m_scaled); }

void NoteImageWidget::enterEvent(QEvent* event) {
    ImageWidget::enterEvent(event);
    m_hovered = true;
    updateBtn();
}

void NoteImageWidget::leaveEvent(QEvent* event) {
    ImageWidget::leaveEvent(event);
    m_hovered = false;
    updateBtn();
}

// Emitted in any state, also while the picture is editable and the zoom button hidden.
void NoteImageWidget::mouseDoubleClickEvent(QMouseEvent*) { emit doubleClicked(m_scaled); }

// Positions come from the size at the time of the call, so scaledTo and restore call this after
// changing the width. At 200 wide the delete button goes to x 181 and the badge to x 160.
void NoteImageWidget::updateBtn() {
    const int w = width();
    const int h = height();
    const bool showDelete = m_editable && m_hovered;
    m_deleteButton->setVisible(showDelete);
    if (showDelete) m_deleteButton->move(w - kDeleteSize, 0);
    const bool showBadge = !m_editable && !m_noSaveShow;
    m_savedBadge->setVisible(showBadge);
    if (showBadge) m_savedBadge->move(w - kBadgeWidth, 0);
    m_scaleButton->setVisible(!m_editable && m_noSaveShow && m_hovered);
    m_scaleButton->move(w - kScaleSize, h - kScaleSize);
}
