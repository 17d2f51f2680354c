/*
 * Shows one skin as a picture button over its name and reports clicks on it. setSkinMsg has to run
 * before setSkinSelected, which only switches between the two style sheets prepared there. A click
 * just emits sig_selected; the frame appears once setSkinSelected is called.
 */
#include "settings/covskinitemwidget.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/widgetresources.h"

COvSkinItemWidget::COvSkinItemWidget(QWidget* parent) : QWidget(parent) {
    zvInitWidgetResources();
    setAttribute(Qt::WA_TranslucentBackground);
    // The height is the picture's 90 plus the name's 30, since the layout has no spacing or
    // margins.
    setFixedSize(176, 120);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    m_picture = new QPushButton(this);
    m_picture->setObjectName("skinImg");
    m_picture->setFixedSize(176, 90);
    m_name = new QLabel(this);
    m_name->setObjectName("skinName");
    m_name->setFixedHeight(30);
    m_name->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_picture);
    layout->addWidget(m_name);
    connect(m_picture, &QPushButton::clicked, this, &COvSkinItemWidget::onSkinImgClicked);
}

// Puts the picture path in place of %1 in both stored styles, so later selection changes need no
// path.
void COvSkinItemWidget::setSkinMsg(int id, const QString& picture, const QString& name) {
    m_id = id;
    m_normalStyle = m_normalStyle.arg(picture);
    m_selectedStyle = m_selectedStyle.arg(picture);
    m_picture->setStyleSheet(m_normalStyle);
    m_name->setText(name);
}

void COvSkinItemWidget::setSkinSelected(bool selected) {
    m_selected = selected;
    m_picture->setStyleSheet(selected ? m_selectedStyle : m_normalStyle);
}

void COvSkinItemWidget::onSkinImgClicked() {
    if (!m_selected) emit sig_selected(m_id);
}
