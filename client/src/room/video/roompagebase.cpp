/*
 * Keeps a process-wide table from page id to widget, in which each page holds at most one entry
 * and removes it on destruction.
 */
#include "room/video/roompagebase.h"

QHash<QString, QWidget*> RoomPageBase::idWidgetHash;

RoomPageBase::~RoomPageBase() { unregister(); }

void RoomPageBase::setPageId(const QString& id, QWidget* widget) {
    // Frees the former id first; otherwise it would still lead to this page.
    unregister();
    idWidgetHash.insert(id, widget);
    m_pageId = id;
    m_registered = widget;
}

void RoomPageBase::processDraw(const QVariantMap&) {}

QWidget* RoomPageBase::pageWidget(const QString& id) { return idWidgetHash.value(id, nullptr); }

void RoomPageBase::unregister() {
    const auto entry = idWidgetHash.constFind(m_pageId);
    if (m_registered && entry != idWidgetHash.constEnd() && entry.value() == m_registered)
        idWidgetHash.remove(m_pageId);
    m_registered = nullptr;
}
