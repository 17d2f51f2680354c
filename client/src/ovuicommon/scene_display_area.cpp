/*
 * Builds an outer panel that holds one scene_display_widget in a layout without margins and hands
 * most of its calls on to it. The inner widget does the fitting and centring; this class adds the
 * style sheet background and reports the inner widget's size and place.
 */
#include "ovuicommon/scene_display_area.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QStyleOption>

#include "ovuicommon/scene_display_widget.h"

scene_display_area::scene_display_area(QWidget* parent) : QWidget(parent), m_inner(new scene_display_widget(this)) {
    setObjectName("viewBackWidget");
    auto* box = new QHBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_inner);
}

void scene_display_area::setIsScaledMax(bool scaledMax) { m_inner->setIsScaledMax(scaledMax); }

void scene_display_area::setWidget(QGraphicsView* view) {
    m_view = view;
    m_inner->setWidget(view);
}

void scene_display_area::setNormalWidget(QWidget* widget) { m_inner->setNormalWidget(widget); }

void scene_display_area::setSceneSize(int w, int h) { m_inner->setSceneSize(w, h); }

void scene_display_area::setBackgroundColor(const QColor& color) {
    m_background = color;
    update();
}

QSize scene_display_area::getViewSize() const { return m_inner->size(); }

// The inner widget refits itself to its scene size in its own resize event, so the size given here
// starts that fitting rather than lasting.
void scene_display_area::resizeView(const QSize& size) { m_inner->resize(size); }

void scene_display_area::updateViewSize(const QSize& size) { m_inner->resize(size); }

void scene_display_area::updateViewSize() { m_inner->resize(size()); }

// Screen coordinates, unlike getRect(), which is relative to this panel.
QRect scene_display_area::getGlobalRect() const { return QRect(m_inner->mapToGlobal(QPoint(0, 0)), m_inner->size()); }

QRect scene_display_area::getRect() const { return m_inner->geometry(); }

void scene_display_area::paintEvent(QPaintEvent*) {
    // Only the style's background, so style sheets apply; the stored colour is not painted.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
