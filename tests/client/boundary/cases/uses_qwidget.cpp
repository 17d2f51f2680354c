// A scratch library that makes and shows a widget: its symbols must fail the boundary check.
#include <QWidget>

void zvBoundaryScratchShowsAWidget() {
    QWidget widget;
    widget.show();
}
