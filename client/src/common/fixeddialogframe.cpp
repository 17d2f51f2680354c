#include "common/fixeddialogframe.h"

#include <QDialog>

#include "common/fwframelesshelper.h"

void makeFixedFramelessDialog(QDialog* dialog) {
    // The dialog window type stays: with a parent, a plain widget would be drawn inside the parent.
    dialog->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    auto* frameless = new FwFramelessHelper(dialog);
    frameless->activateOn(dialog);
    frameless->setWidgetMovable(false);
    frameless->setWidgetResizable(false);
}
