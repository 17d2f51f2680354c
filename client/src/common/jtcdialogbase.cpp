/*
 * Builds the common shell of the dialogs: a title row above a content layout, over a background
 * picture. The constructor fixes the window to the size of the built-in background, and
 * paintEvent() draws whatever m_background holds at that moment. The close button and the
 * closeDialog() signal both end in onClose(), so a subclass can close itself by emitting the
 * signal.
 */
#include "common/jtcdialogbase.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "common/fwframelesshelper.h"
#include "common/mtoolbutton.h"
#include "common/widgetresources.h"

namespace {
constexpr int kCloseButtonStates = 3;
constexpr int kUpdateTopIntervalMs = 500;
}  // namespace

JtcDialogBase::JtcDialogBase(QWidget* parent)
    : QDialog(parent),
      m_title(new QLabel(this)),
      m_closeBtn(new MToolButton(this)),
      m_mainLayout(new QVBoxLayout(this)),
      m_contentLayout(new QVBoxLayout),
      m_topTimer(new QTimer(this)) {
    zvInitWidgetResources();
    m_title->setObjectName(QStringLiteral("title"));
    m_closeBtn->setObjectName(QStringLiteral("closeBtn"));
    m_closeBtn->setPixmap(QPixmap(QStringLiteral(":/image/jtc_main_close.png")), kCloseButtonStates);

    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(m_title);
    titleRow->addStretch();
    titleRow->addWidget(m_closeBtn);
    m_mainLayout->addLayout(titleRow);
    // m_contentLayout was created without a parent; adding it here makes the main layout its
    // owner.
    m_mainLayout->addLayout(m_contentLayout);

    setWindowIcon(QIcon(QStringLiteral(":/image/log2.png")));
    m_background = QPixmap(QStringLiteral(":/image/jtc_msg_box_bg.png"));
    // A picture that failed to load has an empty size, which would shrink the dialog to nothing.
    if (!m_background.isNull()) setFixedSize(m_background.size());

    auto* frameless = new FwFramelessHelper(this);
    frameless->activateOn(this);
    frameless->setWidgetMovable(false);
    frameless->setWidgetResizable(false);
    setAttribute(Qt::WA_TranslucentBackground);

    // Kept for keeping the dialog above others; not started.
    m_topTimer->setInterval(kUpdateTopIntervalMs);
    connect(m_topTimer, &QTimer::timeout, this, &JtcDialogBase::onUpdateTop);

    connect(m_closeBtn, &MToolButton::clicked, this, &JtcDialogBase::onClose);
    connect(this, &JtcDialogBase::closeDialog, this, &JtcDialogBase::onClose);
}

void JtcDialogBase::setTitle(const QString& title) {
    m_title->setText(title);
    setWindowTitle(title);
}

// The content layout takes ownership, so the layout passed in must not already belong to another
// one.
void JtcDialogBase::addChildLayout(QLayout* layout) { m_contentLayout->addLayout(layout); }

void JtcDialogBase::setMainContentsMargins(int left, int top, int right, int bottom) {
    m_mainLayout->setContentsMargins(left, top, right, bottom);
}

void JtcDialogBase::setVContentsMargins(int left, int top, int right, int bottom) {
    m_contentLayout->setContentsMargins(left, top, right, bottom);
}

// Only repaints: the dialog keeps the size fixed in the constructor, and a picture of another size
// is stretched to it.
void JtcDialogBase::setPixmap(const QPixmap& pixmap) {
    m_background = pixmap;
    update();
}

// reject() is virtual, so a subclass that overrides it also catches closing by the button or the
// signal.
void JtcDialogBase::onClose() { reject(); }

void JtcDialogBase::onUpdateTop() { raise(); }

void JtcDialogBase::paintEvent(QPaintEvent* event) {
    Q_UNUSED(event);
    QPainter painter(this);
    painter.drawPixmap(rect(), m_background);
}
