#pragma once

#include <QFrame>

class QTimer;
class Ui_MessageTip;

// A toast: a dark strip with a text and a close button that hides itself after a time.
// Created once by its owner and reused for every notice.
class MessageTip : public QFrame {
    Q_OBJECT

public:
    explicit MessageTip(QWidget* parent = nullptr);
    ~MessageTip() override;

    // Shows the text centred in `widget` (which centres it there when it is the tip's parent).
    // A time of 0 or more hides the tip after that many milliseconds; a negative time keeps it up.
    void showTextCenterIn(QWidget* widget, const QString& text, int msecs);
    void showTextCenterIn(const QRect& rect, const QString& text, int msecs);
    void showText(const QPoint& pos, const QString& text, int msecs);
    void moveToCenter(QWidget* widget);

    // Sets the text and fits the width to it.
    void setTipText(const QString& text);
    QString tipText() const;
    void setTextAlignment(Qt::Alignment alignment);
    void setCloseButtonVisible(bool visible);

signals:
    void aboutToBeClose();

public slots:
    void timeout();

private:
    void startHideTimer(int msecs);

    Ui_MessageTip* ui;
    QTimer* m_hideTimer;
};
