/*
 * A frameless notice with one centred label that closes itself. The constructor builds the label
 * and a single-shot timer, and each show event starts that timer. When it ends, onHideDialog()
 * rejects the dialog, which hides it but does not delete it, so the same object can be given
 * another text and shown again.
 */
#include "roomlist/downfinishdialog.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "roomlist/librarywindows.h"

DownFinishDialog::DownFinishDialog(QWidget* parent) : DownFinishDialog(parent, Timings()) {}

DownFinishDialog::DownFinishDialog(QWidget* parent, const Timings& timings) : QDialog(parent) {
    setObjectName("DownFinishDialog");
    resize(300, 80);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet("#DownFinishDialog { background-color: #444444; }");
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(20, 20, 20, 20);
    m_label = new QLabel("TextLabel", this);
    m_label->setObjectName("labelName");
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setStyleSheet("color: white; font: 14px \"微软雅黑\";");
    layout->addWidget(m_label);
    LibraryWindows::makeFrameless(this);
    // Counted from each opening, so every notice stays its whole time on screen.
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(timings.showMs);
    connect(m_timer, &QTimer::timeout, this, &DownFinishDialog::onHideDialog);
}

void DownFinishDialog::setHintText(const QString& text) {
    m_label->setText(text + " 下载成功");
    adjustSize();
}

void DownFinishDialog::onHideDialog() {
    // A direct call of this slot also cancels the pending timeout. A hidden dialog is not rejected
    // again, so no second rejected() goes out.
    m_timer->stop();
    if (isVisible()) reject();
}

void DownFinishDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Starting a running timer restarts it, so a new show gets the full interval.
    m_timer->start();
}
