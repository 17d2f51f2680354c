// A base source that reaches for a widget: the boundary check must refuse it.
#include <QString>
#include <QWidget>
