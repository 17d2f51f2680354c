/*
 * Puts a centred notice into a window that has no layout yet and returns the new layout for adding
 * widgets below.
 */
#include "common/notbuiltnotice.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

QVBoxLayout* addNotBuiltNotice(QWidget* window, const QString& what) {
    auto* layout = new QVBoxLayout(window);
    auto* notice = new QLabel(QObject::tr("%1 is not built yet.").arg(what), window);
    notice->setObjectName("notBuiltNotice");
    notice->setAlignment(Qt::AlignCenter);
    layout->addWidget(notice);
    return layout;
}
