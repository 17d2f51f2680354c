// What the base library may include: core, network and the thread-safe image and colour classes.
#include <QColor>
#include <QImage>
#include <QNetworkReply>
#include <QString>

#include "common/moption.h"
// A comment that names <QWidget> is no include.
