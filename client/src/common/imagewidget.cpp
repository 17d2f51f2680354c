/*
 * Loads, sizes and paints a single picture. setUrl() starts a download whose answer reaches
 * onImageDown(), which keeps the picture and fixes the box to the remembered width; setPixmap()
 * hands a picture over directly. Both pass through updateContainerWidth(), and paintEvent() asks
 * targetRect() where to draw. m_paintRect is refreshed only while painting, so paintRect() tells
 * the place of the last paint, not the one a new mode or size will lead to.
 */
#include "common/imagewidget.h"

#include <QBuffer>
#include <QDebug>
#include <QPainter>
#include <QStyleOption>

#include "common/jtchttpdownloader.h"

ImageWidget::ImageWidget(QWidget* parent, Qt::WindowFlags f)
    : QWidget(parent, f), m_downloader(new JtcHTTPDownloader(this)) {
    connect(m_downloader, QOverload<QImage, QString>::of(&JtcHTTPDownloader::finished), this,
            [this](const QImage& image, const QString& url) { onImageDown(QPixmap::fromImage(image), url); });
}

void ImageWidget::setMode(ImageWidget::Mode mode) {
    m_mode = mode;
    update();
}

QByteArray ImageWidget::getImageData(const QString& format) const {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    m_pixmap.save(&buffer, qPrintable(format));
    return data;
}

void ImageWidget::setUrl(int width, const QString& url) {
    m_imgWidth = width;
    m_url = url;
    m_downloader->start_task(url, JtcHTTPDownloader::TYPE_PICTURE, QString());
}

void ImageWidget::onImageDown(const QPixmap& pixmap, const QString& url) {
    // A slow answer for an address asked before must not replace the picture asked for last.
    if (url != m_url) {
        qDebug() << "picture dropped: it is for" << url << "not for" << m_url;
        return;
    }
    qDebug() << "picture arrived" << pixmap.size() << url;
    m_pixmap = pixmap;
    updateContainerWidth(QSize());
    // An empty picture has width 0: the box then keeps its size and the division is skipped.
    if (m_pixmap.width() != 0) setFixedSize(m_imgWidth, m_pixmap.height() * m_imgWidth / m_pixmap.width());
}

void ImageWidget::setImgWidth(int width) {
    if (m_pixmap.width() == 0) return;
    if (width == 0) width = m_pixmap.width();
    m_imgWidth = width;
    // Multiplied before dividing, or integer division would lose the ratio: a 400x300 picture at
    // width 200 gets 200 * 300 / 400 = 150.
    setFixedSize(width, width * m_pixmap.height() / m_pixmap.width());
}

void ImageWidget::setPixmap(QPixmap pixmap, QSize size) {
    m_pixmap = pixmap;
    updateContainerWidth(size);
}

void ImageWidget::updateContainerWidth(const QSize& size) {
    if (m_pixmap.width() == 0) return;
    // The default QSize() is invalid and stands for "no container": repaint, but leave the height
    // alone.
    if (!size.isValid()) {
        update();
        return;
    }
    int h = 0;
    if (size.width() != 0 || size.height() != 0) {
        // The picture counts as shrunk to the container's width but not enlarged. A 400x300
        // picture in 200x100 needs 150, so the flag is true; in 800x500 the result is 500 and the
        // flag false.
        h = qMax(m_pixmap.height() * qMin(size.width(), m_pixmap.width()) / m_pixmap.width(), size.height());
    }
    emit higherThanContainer(h > size.height());
    qDebug() << "picture box fitted to" << size << "height" << h;
    if (h != 0) setFixedHeight(h);
    update();
}

QRect ImageWidget::targetRect() const {
    const QSize box = size();
    QSize target = box;
    const bool fits = rect().contains(QRect(QPoint(0, 0), m_pixmap.size()));
    // Center shows the picture at its own size only if it fits the box both ways; otherwise it is
    // scaled down like Fit.
    if (m_mode == Fit || (m_mode == Center && !fits)) {
        target = m_pixmap.size().scaled(box, Qt::KeepAspectRatio);
    } else if (m_mode == Center) {
        target = m_pixmap.size();
    }
    const int x = (box.width() - 1) / 2 - (target.width() - 1) / 2;
    // A 400x300 picture fitted into a 200x200 box is 200x150, so y = 99 - 74 = 25.
    const int y = (box.height() - 1) / 2 - (target.height() - 1) / 2;
    return QRect(QPoint(x, y), target);
}

void ImageWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    if (m_pixmap.isNull()) return;
    const QRect target = targetRect();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(QRectF(target), m_pixmap, QRectF(m_pixmap.rect()));
    if (target != m_paintRect) {
        m_paintRect = target;
        emit paintRectChanged(target);
    }
}
