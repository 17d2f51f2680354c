#pragma once

#include <QString>

class QWidget;

// One open page of the classroom's document area: its page id, the title shown for it and its page
// widget (not owned).
class MediaInfo {
public:
    void setId(const QString& id) { m_id = id; }
    QString getId() const { return m_id; }
    void setTitle(const QString& title) { m_title = title; }
    QString getTitle() const { return m_title; }
    void setWidget(QWidget* widget) { m_widget = widget; }
    QWidget* getWidget() const { return m_widget; }

private:
    QString m_id;
    QString m_title;
    QWidget* m_widget = nullptr;
};
