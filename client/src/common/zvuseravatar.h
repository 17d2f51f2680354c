#pragma once

#include <QByteArray>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QWidget>

// A user's picture clipped to an ellipse, filled from a file, from memory or from a URL through
// the shared downloader.
class ZvUserAvatar : public QWidget {
    Q_OBJECT
public:
    // The picture shown for a person without one of their own.
    static constexpr const char* kDefaultPath = ":/res/icon_avatar";

    explicit ZvUserAvatar(QWidget* parent = nullptr);
    ZvUserAvatar(const QString& path, const QSize& size, QWidget* parent = nullptr);

    void setAvatarPath(const QString& path, const QSize& size);
    void setAvatarPixmap(const QPixmap& pixmap, const QSize& size);
    // The widget keeps its current size until the picture arrives.
    void setAvatarUrl(const QString& url, const QSize& size);

    QString avatarUrl() const { return m_url; }

public slots:
    // The shared downloader answers every listener; only the result for our own URL is taken.
    void onDownloaderFinished(QByteArray data, QString url);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void listenToDownloader();
    void fixToAvatarSize();

    QPixmap m_pixmap;
    QSize m_size;
    QString m_url;
};
