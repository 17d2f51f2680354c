#pragma once

// Answering modal dialogs from a test: the action runs on the dialog once it is up, from a timer of
// the dialog's own modal loop.

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QTimer>
#include <QWidget>
#include <functional>

// The result a dialog ends with when whenModalShown gave up on it.
constexpr int kNeverShown = -99;

// Runs `action` on the modal dialog once it is up; gives up (closing every dialog) after `limitMs` so a
// failing test cannot hang in the modal loop.
inline void whenModalShown(std::function<void(QWidget*)> action, int limitMs = 5000) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    const QDeadlineTimer deadline(limitMs);
    QObject::connect(timer, &QTimer::timeout, [timer, action, deadline] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            timer->stop();
            timer->deleteLater();
            action(modal);
        } else if (deadline.hasExpired()) {
            timer->stop();
            timer->deleteLater();
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<QDialog*>(w)) dialog->done(kNeverShown);
        }
    });
    timer->start();
}
