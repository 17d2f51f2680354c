#pragma once

#include <QString>
#include <QWidget>

// The white background of a lesson row ("OvCourseItemBg"), a shade darker while the pointer is over
// the row. `borders` are the style rules of its edges.
class RowBackground : public QWidget {
    Q_OBJECT
public:
    RowBackground(const QString& borders, QWidget* parent);

    void setHovered(bool hovered);

private:
    const QString m_borders;
};
