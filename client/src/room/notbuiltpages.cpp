/*
 * Fills the recording bar with a not-built notice and leaves it hidden.
 */
#include "room/notbuiltpages.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "common/notbuiltnotice.h"

RecorderBar::RecorderBar(QWidget* parent) : QWidget(parent) {
    addNotBuiltNotice(this, tr("The recording bar"));
    adjustSize();
    hide();
}
