// A pixmap belongs to the GUI thread; the base hands out QImage instead.
#include "QPixmap"
