/*
 * Shows a picture from a file and stores or restores it as a board record. setFile sends a still
 * picture straight to the item, while a GIF goes through m_movie, whose frameChanged signal brings
 * each frame to onFrameChanged. Both ways end in setPicture and setSize.
 */
#include "ovuicommon/wbd_graphics_pixmap_item.h"

#include <QDataStream>
#include <QFileInfo>
#include <QMutexLocker>

wbd_graphics_pixmap_item::wbd_graphics_pixmap_item(qreal sceneWidth, qreal sceneHeight, QObject* parent)
    : wbd_graphics_abstract_item(sceneWidth, sceneHeight, parent), m_movie(new QMovie(this)) {
    m_movie->setCacheMode(QMovie::CacheNone);
    connect(m_movie, &QMovie::frameChanged, this, &wbd_graphics_pixmap_item::onFrameChanged);
    setFlag(ItemIsMovable, true);
    setFlag(ItemIsSelectable, true);
    setFlag(ItemIsFocusable, true);
}

wbd_graphics_pixmap_item::~wbd_graphics_pixmap_item() { m_movie->stop(); }

QSizeF wbd_graphics_pixmap_item::minimumFor(const QSize& picture) const {
    // A 200 x 100 picture may shrink to 10 x 10, but a 200 x 8 one gets its own size as the
    // minimum, so the limit does not exceed the picture.
    return picture.width() > 10 && picture.height() > 10 ? QSizeF(10, 10) : QSizeF(picture);
}

void wbd_graphics_pixmap_item::setFile(const QString& path) {
    m_file = path;
    setData(0, path);
    setPos(0, 0);
    if (QFileInfo(path).suffix().compare("gif", Qt::CaseInsensitive) != 0) {
        const QPixmap picture(path);
        setPicture(picture);
        setSize(picture.size(), minimumFor(picture.size()));
    } else {
        m_movie->setFileName(path);
        m_movie->start();
    }
    update();
}

bool wbd_graphics_pixmap_item::isExist() const { return !m_file.isEmpty() && QFileInfo::exists(m_file); }

void wbd_graphics_pixmap_item::onFrameChanged(int) {
    QMutexLocker lock(&m_mutex);
    const QPixmap frame = m_movie->currentPixmap();
    setPicture(frame);
    setSize(frame.size(), minimumFor(frame.size()));
    update();
}

void wbd_graphics_pixmap_item::write(QDataStream& out) const {
    // The type goes first because the scene's reader takes it off the stream before calling read,
    // which starts at the rectangle.
    out << qint32(Type) << m_rect.x() << m_rect.y() << m_rect.width() << m_rect.height() << m_file << zValue()
        << pos().x() + m_rect.x() << pos().y() + m_rect.y();
}

void wbd_graphics_pixmap_item::read(QDataStream& in) {
    qreal x = 0, y = 0, width = 0, height = 0, z = 0, left = 0, top = 0;
    QString file;
    in >> x >> y >> width >> height >> file >> z >> left >> top;
    if (in.status() != QDataStream::Ok) return;
    // setFile moves the item to (0, 0) and can resize it, so the saved rectangle and position have
    // to follow.
    setFile(file);
    setboundingRect(QRectF(0, 0, width, height));
    setZValue(z);
    setPos(left, top);
}
