/*
 * Rebuilds the whole style sheet on every hover change, putting the stored border rules back in
 * after the background colour.
 */
#include "roomlist/rowbackground.h"

RowBackground::RowBackground(const QString& borders, QWidget* parent) : QWidget(parent), m_borders(borders) {
    setObjectName("OvCourseItemBg");
    setAttribute(Qt::WA_StyledBackground);
    setHovered(false);
}

void RowBackground::setHovered(bool hovered) {
    setStyleSheet(QString("#OvCourseItemBg { background: %1; %2 }").arg(hovered ? "#fafafa" : "#ffffff", m_borders));
}
