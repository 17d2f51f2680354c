#pragma once

// Runs a dialog modally, as the classroom does, and answers it step by step from a timer: each step
// acts once its condition holds. A dialog still open at the time limit is ended with -1.

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <functional>
#include <vector>

struct ModalStep {
    std::function<bool()> ready;
    std::function<void()> act;
};

inline int runModal(QDialog& dialog, const std::vector<ModalStep>& steps, int limitMs) {
    size_t next = 0;
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &dialog, [&] {
        if (clock.elapsed() > limitMs) {
            dialog.done(-1);
            return;
        }
        while (next < steps.size() && dialog.isVisible() && steps[next].ready()) steps[next++].act();
    });
    QTimer::singleShot(0, &poll, qOverload<>(&QTimer::start));
    const int result = dialog.exec();
    poll.stop();
    return result;
}
