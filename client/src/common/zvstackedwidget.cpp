/*
 * Shows a stack of picture pages and changes between them by turning, sliding or fading.
 * startTransition() takes a picture of the old and the new page, and an animation then drives a
 * progress value whose setter asks for a paint; paintEvent() draws the two pictures from that
 * value. finishTransition() makes the new page current and, while a loop runs, picks the next page
 * and starts the timer that leads back to startTransition(). The transition kind and target index
 * are shared by all these steps.
 */
#include "zvstackedwidget.h"

#include <QPainter>
#include <QPropertyAnimation>
#include <QTimer>
#include <QTransform>

#include "zvpixmapwidget.h"

namespace {
const int kDefaultLoopIntervalMs = 1000;
const int kRotateDurationMs = 500;
const int kMoveDurationMs = 1000;
const int kPageFadeMs = 1000;
// Size of the turning page when it stands edge-on.
const float kRotateScale = 0.6f;
// Size of the pictures at the middle of a fade; 1.0 is a pure cross-fade.
const float kFadeScale = 1.0f;
const float kRotateEnd = 180.0f;  // degrees: the old page for the first half, the new one after
const float kFadeEnd = 200.0f;    // 0-100 the old page fades out, 100-200 the new one fades in

// The animation belongs to `target` and writes the named property at each step, so the property's
// setter is what moves the picture on. Start and end are both floats, as interpolation needs two
// values of one type.
QPropertyAnimation* makeAnimation(QObject* target, const char* property, float end, int duration) {
    auto* animation = new QPropertyAnimation(target, property, target);
    animation->setStartValue(0.0f);
    animation->setEndValue(end);
    animation->setDuration(duration);
    animation->setEasingCurve(QEasingCurve::Linear);
    return animation;
}

bool isRunning(const QPropertyAnimation* animation) { return animation->state() == QAbstractAnimation::Running; }

// render() also works on a hidden page, which startTransition() relies on. The transparent fill
// lets the carousel's background show where the page draws nothing.
QPixmap renderPage(QWidget* page) {
    QPixmap pixmap(page->size());
    pixmap.fill(Qt::transparent);
    page->render(&pixmap);
    return pixmap;
}
}  // namespace

ZvStackedWidget::ZvStackedWidget(QWidget* parent)
    : QStackedWidget(parent),
      m_loopTimer(new QTimer(this)),
      m_rotateDuration(kRotateDurationMs),
      m_rotateScale(kRotateScale),
      m_moveDuration(kMoveDurationMs),
      m_fadeDuration(kPageFadeMs),
      m_fadeScale(kFadeScale) {
    // Single shot: finishTransition() starts it again, so the interval counts from the end of one
    // transition and a long animation is not overtaken by the next timeout.
    m_loopTimer->setSingleShot(true);
    m_loopTimer->setInterval(kDefaultLoopIntervalMs);

    m_rotateAnimation = makeAnimation(this, "rotateVal", kRotateEnd, m_rotateDuration);
    // The slide's end value is the carousel's width, set when a slide starts.
    m_moveAnimation = makeAnimation(this, "moveValue", 0.0f, m_moveDuration);
    m_fadeAnimation = makeAnimation(this, "fadeValue", kFadeEnd, m_fadeDuration);

    connect(m_rotateAnimation, &QPropertyAnimation::finished, this, &ZvStackedWidget::onRotateAnimationDone);
    connect(m_moveAnimation, &QPropertyAnimation::finished, this, &ZvStackedWidget::onMoveAnimationDone);
    connect(m_fadeAnimation, &QPropertyAnimation::finished, this, &ZvStackedWidget::onFadeAnimationDone);
    connect(m_loopTimer, &QTimer::timeout, this, &ZvStackedWidget::onMoveLoopTimeout);
}

void ZvStackedWidget::addItem(const QString& path) { addItem(QPixmap(path)); }

// The page is a child of the stack and is deleted with it. The first page added to an empty stack
// becomes the current one.
void ZvStackedWidget::addItem(const QPixmap& pixmap) {
    auto* page = new ZvPixmapWidget(this);
    page->setPixmap(pixmap);
    addWidget(page);
}

void ZvStackedWidget::addItems(const QStringList& paths) {
    for (const QString& path : paths) addItem(path);
}

void ZvStackedWidget::addItems(const QList<QPixmap>& pixmaps) {
    for (const QPixmap& pixmap : pixmaps) addItem(pixmap);
}

void ZvStackedWidget::setBackgroundColor(const QColor& color) { m_backgroundColor = color; }

void ZvStackedWidget::rotate(int index) { startTransition(AnimationRotate, index); }

void ZvStackedWidget::moveIndex(int index) { startTransition(AnimationMove, index); }

void ZvStackedWidget::fadeIndex(int index) { startTransition(AnimationFade, index); }

// Wraps from the first page to the last: with 3 pages, 0 gives 2. An empty stack gives -1, for
// which startTransition() finds no page and does nothing.
int ZvStackedWidget::previousIndex() const { return currentIndex() <= 0 ? count() - 1 : currentIndex() - 1; }

int ZvStackedWidget::nextIndex() const { return currentIndex() + 1 >= count() ? 0 : currentIndex() + 1; }

void ZvStackedWidget::rotateFront() { rotate(previousIndex()); }

void ZvStackedWidget::rotateNext() { rotate(nextIndex()); }

void ZvStackedWidget::moveFront() { moveIndex(previousIndex()); }

void ZvStackedWidget::moveNext() { moveIndex(nextIndex()); }

void ZvStackedWidget::fadeFront() { fadeIndex(previousIndex()); }

void ZvStackedWidget::fadeNext() { fadeIndex(nextIndex()); }

// Null for an unknown kind; the callers check for it.
QPropertyAnimation* ZvStackedWidget::animationOf(int kind) const {
    switch (kind) {
        case AnimationRotate:
            return m_rotateAnimation;
        case AnimationMove:
            return m_moveAnimation;
        case AnimationFade:
            return m_fadeAnimation;
    }
    return nullptr;
}

// The durations set through the setters, which a loop's own duration does not overwrite;
// stopLoop() restores the animation from here.
int ZvStackedWidget::durationOf(int kind) const {
    switch (kind) {
        case AnimationRotate:
            return m_rotateDuration;
        case AnimationMove:
            return m_moveDuration;
        case AnimationFade:
            return m_fadeDuration;
    }
    return 0;
}

void ZvStackedWidget::startTransition(int kind, int index) {
    QWidget* target = widget(index);
    QWidget* current = currentWidget();
    QPropertyAnimation* animation = animationOf(kind);
    if (!target || !current || !animation) return;

    // Set before the animation starts, because paintEvent() picks its drawing by the kind and
    // finishTransition() goes to the index.
    m_transitionKind = kind;
    m_targetIndex = index;
    // A transition still under way ends at once, on the page just requested.
    if (isRunning(animation)) {
        // stop() does not emit finished(), so the end of the transition is run by hand. It changes
        // the current page, which is therefore read again.
        animation->stop();
        finishTransition(kind);
        current = currentWidget();
    }
    if (kind == AnimationMove) {
        m_moveValue = 0;
        // The slide covers the width in pixels, read here because the widget may have been resized
        // since the last one.
        m_moveAnimation->setEndValue(static_cast<float>(width()));
    } else if (kind == AnimationFade) {
        m_fadeValue = 0;
    }

    // The stack lays out only its current page, so the target gets its full size before its
    // picture is taken.
    target->setGeometry(0, 0, frameRect().width(), frameRect().height());
    // Child widgets are painted over their parent: a visible page would cover what paintEvent()
    // draws.
    current->hide();
    m_fromPixmap = renderPage(current);
    m_toPixmap = renderPage(target);
    animation->start();
}

void ZvStackedWidget::finishTransition(int kind) {
    switch (kind) {
        case AnimationRotate:
            m_rotateVal = 0;
            break;
        case AnimationMove:
            m_moveValue = 0;
            break;
        case AnimationFade:
            m_fadeValue = 0;
            break;
    }
    if (QWidget* target = widget(m_targetIndex)) {
        // setCurrentIndex() does nothing when the target is already current, so show() is needed
        // to bring back a page that startTransition() hid.
        target->show();
        if (kind != AnimationMove) target->raise();
        setCurrentIndex(m_targetIndex);
    }
    update();
    // Also reached after a transition requested from outside the loop, which thus moves the loop
    // on and restarts its wait.
    if (m_looping) {
        advanceLoopIndex();
        m_loopTimer->start();
    }
}

// The loop counts with its own index, not the current page's: with 3 pages it runs 1, 2, 0, 1.
void ZvStackedWidget::advanceLoopIndex() { m_nextLoopIndex = m_nextLoopIndex + 1 >= count() ? 0 : m_nextLoopIndex + 1; }

void ZvStackedWidget::onRotateAnimationDone() { finishTransition(AnimationRotate); }

void ZvStackedWidget::onMoveAnimationDone() { finishTransition(AnimationMove); }

void ZvStackedWidget::onFadeAnimationDone() { finishTransition(AnimationFade); }

void ZvStackedWidget::onMoveLoopTimeout() { startTransition(m_loopKind, m_nextLoopIndex); }

void ZvStackedWidget::setRotateAxis(Qt::Axis axis) { m_rotateAxis = axis; }

void ZvStackedWidget::setRotateScale(double scale) { m_rotateScale = static_cast<float>(scale); }

// The stored value serves stopLoop(); the animation takes the new one at once, even in place of a
// running loop's duration.
void ZvStackedWidget::setRotateDuration(int ms) {
    m_rotateDuration = ms;
    m_rotateAnimation->setDuration(ms);
}

void ZvStackedWidget::setRotateEasingCurve(const QEasingCurve& curve) { m_rotateAnimation->setEasingCurve(curve); }

void ZvStackedWidget::setMoveDuration(int ms) {
    m_moveDuration = ms;
    m_moveAnimation->setDuration(ms);
}

void ZvStackedWidget::setMoveEasingCurve(const QEasingCurve& curve) { m_moveAnimation->setEasingCurve(curve); }

void ZvStackedWidget::setFadeDuration(int ms) {
    m_fadeDuration = ms;
    m_fadeAnimation->setDuration(ms);
}

void ZvStackedWidget::setFadeScaled(double scale) { m_fadeScale = static_cast<float>(scale); }

void ZvStackedWidget::setFadeEasingCurve(const QEasingCurve& curve) { m_fadeAnimation->setEasingCurve(curve); }

void ZvStackedWidget::setRotateVal(float value) {
    m_rotateVal = value;
    update();
}

void ZvStackedWidget::setMoveValue(float value) {
    m_moveValue = value;
    // repaint() draws at once, while the update() of the other two setters may merge several steps
    // into one paint.
    repaint();
}

void ZvStackedWidget::setFadeValue(float value) {
    m_fadeValue = value;
    update();
}

void ZvStackedWidget::startLoop(AnimationType type, int interval, int duration) {
    m_loopTimer->setInterval(interval);
    m_nextLoopIndex = nextIndex();
    m_looping = true;
    m_loopKind = type;
    // The loop's own duration; the stored one comes back at stopLoop.
    if (QPropertyAnimation* animation = animationOf(type)) animation->setDuration(duration);
    // With fewer than two pages there is nothing to change to and the timer stays off, but the
    // loop counts as on: the next finished transition or loopPasue() starts the timer.
    if (count() >= 2) m_loopTimer->start();
}

void ZvStackedWidget::startLoopRotate(int interval, int duration) { startLoop(AnimationRotate, interval, duration); }

void ZvStackedWidget::startLoopMove(int interval, int duration) { startLoop(AnimationMove, interval, duration); }

void ZvStackedWidget::startFadeRotate(int interval, int duration) { startLoop(AnimationFade, interval, duration); }

void ZvStackedWidget::stopLoop() {
    // Cleared first, since finishTransition() below would otherwise start the timer again.
    m_looping = false;
    m_loopTimer->stop();
    QPropertyAnimation* animation = animationOf(m_loopKind);
    if (!animation) return;
    if (isRunning(animation)) {
        // A change under way is cut short and its target page shown at once.
        animation->stop();
        finishTransition(m_loopKind);
    }
    animation->setDuration(durationOf(m_loopKind));
}

void ZvStackedWidget::stopLoopRotate() { stopLoop(); }

void ZvStackedWidget::stopLoopMove() { stopLoop(); }

void ZvStackedWidget::stopFadeRotate() { stopLoop(); }

// The loop goes on: the page due next is skipped and a whole interval starts anew. With 3 pages
// and index 1 due, index 2 comes instead.
void ZvStackedWidget::loopPasue() {
    if (!m_looping) return;
    advanceLoopIndex();
    m_loopTimer->start();
}

void ZvStackedWidget::paintEvent(QPaintEvent* event) {
    // The kind alone is not enough, as it keeps its value after the transition; without a running
    // animation the normal painting applies.
    const bool moving = m_transitionKind == AnimationMove && isRunning(m_moveAnimation);
    const bool rotating = m_transitionKind == AnimationRotate && isRunning(m_rotateAnimation);
    const bool fading = m_transitionKind == AnimationFade && isRunning(m_fadeAnimation);
    if (!moving && !rotating && !fading) {
        QStackedWidget::paintEvent(event);
        return;
    }

    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.fillRect(rect(), m_backgroundColor);
    if (moving)
        paintMove(painter);
    else if (rotating)
        paintRotate(painter);
    else
        paintFade(painter);
}

void ZvStackedWidget::paintMove(QPainter& painter) {
    // Both pictures travel to the left, whichever way the page changes.
    painter.drawPixmap(static_cast<int>(-m_moveValue), 0, m_fromPixmap);
    // The new picture follows directly behind the old one: at width 800 and value 200 they start
    // at x = -200 and 600.
    painter.drawPixmap(static_cast<int>(width() - m_moveValue), 0, m_toPixmap);
}

void ZvStackedWidget::paintRotate(QPainter& painter) {
    const int w2 = width() / 2;
    const float v = m_rotateVal;
    const float s = m_rotateScale;
    const bool firstHalf = v <= 90.0f;
    // The scale falls from 1 to s at 90 degrees and grows back to 1 at 180. With s = 0.6, both 45
    // and 135 degrees give 0.8.
    const float k = firstHalf ? 1.0f - (v / 90.0f) * (1.0f - s) : s + (v / 90.0f - 1.0f) * (1.0f - s);

    QTransform transform;
    transform.translate(w2, 0);
    // The added half turn keeps the new page from appearing mirrored: it runs from 270 degrees,
    // edge-on, to 360, facing front.
    transform.rotate(firstHalf ? v : v + 180.0f, m_rotateAxis);
    transform.scale(k, k);
    painter.setTransform(transform);
    // The origin now lies at half the width, so drawing from -w2 puts the picture's middle on it.
    painter.drawPixmap(-w2, static_cast<int>(height() * (1.0f - k) * 0.5f), firstHalf ? m_fromPixmap : m_toPixmap);
}

void ZvStackedWidget::paintFade(QPainter& painter) {
    const int w2 = width() / 2;
    const float f = m_fadeValue;
    const float s = m_fadeScale;
    const bool firstHalf = f <= 100.0f;
    // With s = 1 the scale stays 1 throughout and the vertical offset below is 0; with s = 0.8,
    // value 50 gives 0.9.
    const float k = firstHalf ? 1.0f - (f / 100.0f) * (1.0f - s) : (f / 100.0f - 1.0f) * (1.0f - s) + s;

    QTransform transform;
    transform.translate(w2, 0);
    transform.scale(k, k);
    painter.setTransform(transform);
    // The pages are not blended with each other: at 50 the old one is at half opacity, at 100 only
    // the background shows, at 150 the new one is at half.
    painter.setOpacity(firstHalf ? (100.0f - f) / 100.0f : (f - 100.0f) / 100.0f);
    painter.drawPixmap(-w2, static_cast<int>(height() * (1.0f - k)), firstHalf ? m_fromPixmap : m_toPixmap);
}
