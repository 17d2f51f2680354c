#include "roomlist/pagecourseware.h"

#include <QVBoxLayout>

#include "common/notbuiltnotice.h"

PageCourseware::PageCourseware(QWidget* parent) : QWidget(parent) {
    addNotBuiltNotice(this, tr("The courseware library"))->addStretch();
}

void PageCourseware::select() { ++m_selectCount; }
