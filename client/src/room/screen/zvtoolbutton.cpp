/*
 * Lays out two buttons in a fixed white strip, passes their clicks on as signals and paints a
 * border and a dividing line behind them. The painting reads the Cancel button's place, so the
 * line follows the layout.
 */
#include "zvtoolbutton.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QPushButton>

#include "common/widgetresources.h"

namespace {

const QColor kConfirmStripLineColour("#c5c5c5");

}  // namespace

ZvToolButton::ZvToolButton(QWidget* parent)
    : QWidget(parent), m_cancel(new QPushButton(tr("Cancel"), this)), m_share(new QPushButton(tr("Open Share"), this)) {
    zvInitWidgetResources();
    setFixedSize(176, 32);
    m_cancel->setObjectName("captureShareCancel");
    m_cancel->setFixedSize(52, 26);
    m_share->setObjectName("captureShareButton");
    m_share->setFixedSize(104, 26);
    QIcon icon;
    icon.addFile(":/img/img/screen_share_live_normal.png", QSize(), QIcon::Normal);
    icon.addFile(":/img/img/screen_share_live_hover.png", QSize(), QIcon::Active);
    m_share->setIcon(icon);
    // Makes the layout place the buttons by their real rectangles, without the adjustments a
    // platform style may make around push buttons.
    for (QPushButton* button : {m_cancel, m_share}) button->setAttribute(Qt::WA_LayoutUsesWidgetRect);
    connect(m_cancel, &QPushButton::clicked, this, [this] { emit cancelClicked(); });
    connect(m_share, &QPushButton::clicked, this, [this] { emit okClicked(); });

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->addWidget(m_cancel);
    layout->addSpacing(10);
    layout->addWidget(m_share);
}

void ZvToolButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kConfirmStripLineColour, 1));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRect(0, 0, width(), height()), 1, 1);
    // Five pixels right of Cancel: with the button at the left margin of 3 and 52 wide, x is 3 +
    // 52 + 5 = 60.
    const int x = m_cancel->x() + m_cancel->width() + 5;
    painter.drawLine(x, 9, x, 24);
}
