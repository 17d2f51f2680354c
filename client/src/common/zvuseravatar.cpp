/*
 * Shows a picture scaled to a given size and clipped to an ellipse. The setters replace pixmap and
 * size and repaint at once, while setAvatarUrl() stores the URL and size and leaves the rest to
 * onDownloaderFinished(), which matches the shared downloader's answers against that URL.
 */
#include "zvuseravatar.h"

#include <QPainter>
#include <QPainterPath>

#include "httpdownloader.h"

namespace {
const int kDefaultSide = 25;
}

// m_size stays invalid here, so the widget is 25 x 25 but paints nothing until a setter supplies a
// size.
ZvUserAvatar::ZvUserAvatar(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(kDefaultSide, kDefaultSide);
    listenToDownloader();
}

ZvUserAvatar::ZvUserAvatar(const QString& path, const QSize& size, QWidget* parent)
    : QWidget(parent), m_pixmap(path), m_size(size) {
    setAttribute(Qt::WA_TranslucentBackground);
    fixToAvatarSize();
    listenToDownloader();
}

void ZvUserAvatar::listenToDownloader() {
    if (HttpDownloader* downloader = HttpDownloader::instance())
        connect(downloader, &HttpDownloader::finished, this, &ZvUserAvatar::onDownloaderFinished);
}

void ZvUserAvatar::fixToAvatarSize() {
    // A default QSize is invalid and leaves the widget's present size alone.
    if (m_size.isValid()) setFixedSize(m_size);
}

void ZvUserAvatar::setAvatarPath(const QString& path, const QSize& size) {
    m_pixmap = QPixmap(path);
    m_size = size;
    fixToAvatarSize();
    update();
}

void ZvUserAvatar::setAvatarPixmap(const QPixmap& pixmap, const QSize& size) {
    m_pixmap = pixmap;
    m_size = size;
    fixToAvatarSize();
    update();
}

void ZvUserAvatar::setAvatarUrl(const QString& url, const QSize& size) {
    m_url = url;
    // Stored before the download starts: a cached picture is delivered inside startTask.
    m_size = size;
    if (HttpDownloader* downloader = HttpDownloader::instance()) downloader->startTask(url, true);
}

void ZvUserAvatar::onDownloaderFinished(QByteArray data, QString url) {
    // An empty answer counts as a failed download and keeps the picture shown so far.
    if (m_url.isEmpty() || url != m_url || data.isEmpty()) return;
    // Cleared first, so data that cannot be decoded leaves an empty avatar.
    m_pixmap = QPixmap();
    m_pixmap.loadFromData(data);
    fixToAvatarSize();
    update();
}

void ZvUserAvatar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath ellipse;
    ellipse.addEllipse(QRectF(0, 0, m_size.width(), m_size.height()));
    if (m_pixmap.isNull() || !m_size.isValid()) return;
    // The aspect ratio is ignored: a 100 x 50 picture is squeezed to fill a 25 x 25 avatar.
    const QPixmap scaled = m_pixmap.scaled(m_size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    painter.setClipPath(ellipse);
    painter.drawPixmap(0, 0, scaled);
    painter.setClipping(false);
}
