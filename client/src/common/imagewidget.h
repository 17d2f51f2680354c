#pragma once

#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

class JtcHTTPDownloader;

// A picture box: holds one picture, paints it stretched, centred or fitted, can load it from a web
// address itself and fixes its own size to a width with the height that keeps the proportions.
class ImageWidget : public QWidget {
    Q_OBJECT
public:
    enum Mode { Stretch = 0, Center = 1, Fit = 2 };
    Q_ENUM(Mode)

    explicit ImageWidget(QWidget* parent = nullptr, Qt::WindowFlags f = Qt::WindowFlags());

    void setMode(ImageWidget::Mode mode);
    Mode mode() const { return m_mode; }
    QPixmap pixmap() const { return m_pixmap; }
    QRect paintRect() const { return m_paintRect; }

    // The picture encoded in `format` ("jpg", "png") at the encoder's default quality.
    QByteArray getImageData(const QString& format) const;
    // Fixes the width to `width` and loads the picture from `url`; the box sizes itself when it
    // arrives. Only the answer for the address asked last is taken.
    void setUrl(int width, const QString& url);
    QString url() const { return m_url; }
    // Fixes the box to `width` (0: the picture's own) and the matching height; nothing without a
    // picture.
    void setImgWidth(int width);
    int getImgWidth() const { return m_imgWidth; }

public slots:
    void setPixmap(QPixmap pixmap, QSize size = QSize());
    void updateContainerWidth(const QSize& size);
    void onImageDown(const QPixmap& pixmap, const QString& url);

signals:
    void paintRectChanged(QRect rect);
    void higherThanContainer(bool flag);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect targetRect() const;

    QPixmap m_pixmap;
    QRect m_paintRect;
    Mode m_mode = Stretch;
    int m_imgWidth = 0;
    QString m_url;
    JtcHTTPDownloader* m_downloader;
};
