#pragma once

#include <QHash>
#include <QString>
#include <QVariantMap>

class QWidget;

// The second base of every classroom page addressed by name: its page id, the entry for the drawing
// tool chosen in the palette (processDraw), a drawing switch, and the process-wide registry from page
// id to page widget. GUI thread only. Pages are destroyed through their widget base, so no virtual
// destructor.
class RoomPageBase {
public:
    RoomPageBase() = default;
    RoomPageBase(const RoomPageBase&) = delete;
    RoomPageBase& operator=(const RoomPageBase&) = delete;

    // Registers `widget` (the page itself) under `id`; the last registration of an id wins.
    virtual void setPageId(const QString& id, QWidget* widget);
    // A tool choice ({"type", "width", "color", "font"}); pages that draw override it.
    virtual void processDraw(const QVariantMap& tool);

    QString pageId() const { return m_pageId; }
    void setDrawEnable(bool enable) { m_drawEnable = enable; }
    bool drawEnable() const { return m_drawEnable; }

    // The page registered under `id` (exact, case-sensitive), or null.
    static QWidget* pageWidget(const QString& id);

    // The registry; it never owns or watches the widgets it names.
    static QHash<QString, QWidget*> idWidgetHash;

protected:
    ~RoomPageBase();

private:
    // Removes the entry under this page's id only while it names this page: a page that took the id
    // over later stays registered when this one goes or moves.
    void unregister();

    QString m_pageId;
    QWidget* m_registered = nullptr;
    bool m_drawEnable = false;
};
