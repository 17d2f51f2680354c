#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

class MessageTip;

// Shows MessageTips on a parent widget, laid out top-down in a display rectangle. Holds at most
// one tip: a new one replaces the oldest.
class MessageTipGroup : public QObject {
    Q_OBJECT

public:
    static MessageTipGroup* instance();
    ~MessageTipGroup() override;

    void setParentWidget(QWidget* parent);
    // In the parent's coordinates; an empty rectangle means the parent's whole area.
    void setDisplayRect(const QRect& rect);
    void setSpacing(int spacing);
    int spacing() const { return m_spacing; }

    // Time-out in milliseconds; negative keeps the tip up (then 460 pixels wide).
    // Null without a parent widget.
    MessageTip* addTip(const QString& text, int msecs);
    MessageTip* addTip(const QRect& rect, const QString& text, int msecs);
    MessageTip* addTip(const QPoint& pos, const QSize& size, const QString& text, int msecs);
    QList<MessageTip*> tips() const { return m_tips; }

public slots:
    void onClose();
    void onTipDestroy(QObject* tip);

private:
    explicit MessageTipGroup(QObject* parent);
    MessageTip* createTip(const QString& text, int msecs);
    void updateDisplayRect();
    QRect displayRect() const;

    static MessageTipGroup* tipGroup;
    QPointer<QWidget> m_parentWidget;
    QRect m_displayRect;
    int m_spacing;
    QList<MessageTip*> m_tips;
};
