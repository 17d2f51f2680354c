/*
 * Builds a fixed-size share strip and counts how long the share has run. The constructor has
 * initUI create the widgets and the timer, then wires them, so the connects rely on the pointers
 * initUI sets. startCapture zeroes the count and starts the timer, and each timeout adds one and
 * rewrites the label. The two buttons only emit signals; the receiver decides what to do.
 */
#include "zvscreentoolwidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>

#include "room/screen/screenbar.h"

ZvScreenToolWidget::ZvScreenToolWidget(QWidget* parent, int clockMs) : QWidget(parent), m_clockMs(clockMs) {
    initUI();
    connect(m_clock, &QTimer::timeout, this, &ZvScreenToolWidget::onTimeout);
    connect(m_quit, &QPushButton::clicked, this, [this] { emit quitCapture(); });
    connect(m_preview, &QPushButton::clicked, this, [this] { emit startPreview(); });
}

void ZvScreenToolWidget::initUI() {
    setObjectName("screenTool");
    m_quit = new QPushButton(tr("Quit Share"), this);
    m_preview = new QPushButton(tr("Preview"), this);
    for (QPushButton* button : {m_quit, m_preview}) {
        button->setObjectName("captrueOk");
        button->setFixedSize(80, 28);
        button->setAttribute(Qt::WA_LayoutUsesWidgetRect);
    }
    m_time = new QLabel(this);
    m_icon = new QLabel(this);
    const QPixmap icon(":/img_time");
    m_icon->setPixmap(icon);
    m_icon->setFixedSize(icon.size());

    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(14, 1, 1, 1);
    layout->addWidget(m_icon);
    layout->addSpacing(3);
    layout->addWidget(m_time);
    layout->addWidget(m_preview);
    layout->addWidget(m_quit);

    m_clock = new QTimer(this);
    m_clock->setInterval(m_clockMs);
    // The buttons' 28 pixels and the two 1-pixel margins fill the height of 30.
    setFixedSize(240, 30);
}

// Kept beside initUI for callers that build the strip step by step; the constructor wires it already.
void ZvScreenToolWidget::initConnects() {}

void ZvScreenToolWidget::startCapture() {
    // Written here because the first timeout comes only after a full interval.
    m_time->setText(ScreenBar::elapsedText(0));
    m_seconds = 0;
    m_clock->start();
}

QString ZvScreenToolWidget::timeText() const { return m_time->text(); }

void ZvScreenToolWidget::onTimeout() {
    // Ticks are counted, not time measured: a tick stands for one second whatever m_clockMs is, so
    // a shorter interval makes the shown time run faster.
    ++m_seconds;
    m_time->setText(ScreenBar::elapsedText(m_seconds));
}

void ZvScreenToolWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::red, 1));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRect(0, 0, width(), height()), 1, 1);
}
