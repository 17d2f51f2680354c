#pragma once

#include <QColor>
#include <QEasingCurve>
#include <QList>
#include <QPixmap>
#include <QStackedWidget>
#include <QStringList>

class QPropertyAnimation;
class QTimer;

// A stack of picture pages that changes page with an animated slide, turn or cross-fade, on
// request or in an endless timed loop.
class ZvStackedWidget : public QStackedWidget {
    Q_OBJECT
    Q_PROPERTY(float rotateVal READ rotateVal WRITE setRotateVal)
    Q_PROPERTY(float moveValue READ moveValue WRITE setMoveValue)
    Q_PROPERTY(float fadeValue READ fadeValue WRITE setFadeValue)

public:
    enum AnimationType {
        AnimationRotate = 1,
        AnimationMove = 2,
        AnimationFade = 3,
    };
    Q_ENUM(AnimationType)

    explicit ZvStackedWidget(QWidget* parent = nullptr);

    // One page per picture, appended in order; a path that does not load gives an empty page.
    void addItem(const QString& path);
    void addItem(const QPixmap& pixmap);
    void addItems(const QStringList& paths);
    void addItems(const QList<QPixmap>& pixmaps);

    void setBackgroundColor(const QColor& color);

    // Transitions from the current page to the page at index; an index that names no page is ignored.
    void rotate(int index);
    void moveIndex(int index);
    void fadeIndex(int index);

    void setRotateAxis(Qt::Axis axis);
    void setRotateScale(double scale);
    void setRotateDuration(int ms);
    void setRotateEasingCurve(const QEasingCurve& curve);
    void setMoveDuration(int ms);
    void setMoveEasingCurve(const QEasingCurve& curve);
    void setFadeDuration(int ms);
    void setFadeScaled(double scale);
    void setFadeEasingCurve(const QEasingCurve& curve);

    float rotateVal() const { return m_rotateVal; }
    float moveValue() const { return m_moveValue; }
    float fadeValue() const { return m_fadeValue; }
    void setRotateVal(float value);
    void setMoveValue(float value);
    void setFadeValue(float value);

    // Runs transitions of one kind without end: a pause of interval ms, then a transition of
    // duration ms to the next page. Needs at least two pages.
    void startLoop(AnimationType type, int interval, int duration);
    void startLoopRotate(int interval, int duration);
    void startLoopMove(int interval, int duration);
    void startFadeRotate(int interval, int duration);
    // Each form stops whatever loop runs, settling on a page.
    void stopLoop();
    void stopLoopRotate();
    void stopLoopMove();
    void stopFadeRotate();
    // Skips one page of the loop and restarts its pause.
    void loopPasue();

public slots:
    void rotateFront();
    void rotateNext();
    void moveFront();
    void moveNext();
    void fadeFront();
    void fadeNext();
    void onRotateAnimationDone();
    void onMoveAnimationDone();
    void onFadeAnimationDone();
    void onMoveLoopTimeout();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void startTransition(int kind, int index);
    void finishTransition(int kind);
    QPropertyAnimation* animationOf(int kind) const;
    int durationOf(int kind) const;
    int previousIndex() const;
    int nextIndex() const;
    void advanceLoopIndex();
    void paintMove(QPainter& painter);
    void paintRotate(QPainter& painter);
    void paintFade(QPainter& painter);

    int m_transitionKind = 0;
    QColor m_backgroundColor = Qt::transparent;
    QPixmap m_fromPixmap;
    QPixmap m_toPixmap;
    int m_targetIndex = 0;
    int m_loopKind = 0;
    bool m_looping = false;
    int m_nextLoopIndex = 0;
    QTimer* m_loopTimer = nullptr;
    Qt::Axis m_rotateAxis = Qt::YAxis;
    int m_rotateDuration;
    float m_rotateVal = 0;
    float m_rotateScale;
    QPropertyAnimation* m_rotateAnimation = nullptr;
    float m_moveValue = 0;
    int m_moveDuration;
    QPropertyAnimation* m_moveAnimation = nullptr;
    float m_fadeValue = 0;
    int m_fadeDuration;
    float m_fadeScale;
    QPropertyAnimation* m_fadeAnimation = nullptr;
};
