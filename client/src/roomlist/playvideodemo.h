#pragma once

#include <QDialog>
#include <QPointer>

#include "widgets/mediaplayer.h"
#include "widgets/videowidget.h"

// The preview "预览视频" of a cloud video: plays one address over and over, without a bar, until it is
// closed. Closing (its button or Escape) stops and releases the player, and the preview deletes itself.
class PlayVideoDemo : public QDialog {
    Q_OBJECT
public:
    explicit PlayVideoDemo(const QString& url, QWidget* parent = nullptr);

    MediaPlayer* player() const { return m_player; }
    VideoWidget* output() const { return m_output; }
    // Stops and deletes the player and its view; the dialog stays.
    void closePlayer();

public slots:
    void on_pushButtonClose_clicked();
    void reject() override;

private:
    QPointer<MediaPlayer> m_player;
    QPointer<VideoWidget> m_output;
};
