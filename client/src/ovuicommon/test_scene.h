#pragma once

#include <QColor>
#include <QFont>
#include <QGraphicsScene>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

// Stand-in of the drawing scene until the drawing is built: it draws nothing. It takes the calls the
// pages make and records each as "name" with its arguments, so the pages can be built and checked, and
// it emits newPaintAction only when told to from outside.
class test_scene : public QGraphicsScene {
    Q_OBJECT
public:
    explicit test_scene(QObject* parent = nullptr);

    void setItemId(const QString& id);
    QString itemId() const { return m_itemId; }
    void setPenInfo(int, int width, const QColor& color);
    void setLineInfo(int, int width, const QColor& color);
    void setCircInfo(int, int width, const QColor& color);
    void setTextInfo(int, const QColor& color, const QFont& font);
    void setPenEraserMode();
    void setNormalMode();
    void setDeleteMode();
    void receiveDrawAction(const QVariantMap& action);

    // The calls so far, oldest first: {"name", arguments...} each.
    QList<QVariantList> calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }

signals:
    void newPaintAction(QVariantMap action);

private:
    void record(const QVariantList& call) { m_calls << call; }

    QString m_itemId;
    QList<QVariantList> m_calls;
};
