#pragma once

#include <QJsonArray>
#include <QMap>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include "widgets/mediaplayer.h"

class PlayWidget;
class QLabel;
class QListWidget;
class QMovie;
class QStackedWidget;
class rePlayItem;

// The class replay window: the recorded segments of a finished lesson, played one after the other in
// list order and again from the first after the last; a segment's button plays that segment. The
// loading page, with its animation running, shows while the playing segment is not buffered.
class VideoPlayWidget : public QWidget {
    Q_OBJECT
public:
    explicit VideoPlayWidget(QWidget* parent = nullptr);

    // Replaces the segments by the entries' "playback_url" (none after an error or for an empty list)
    // and plays the first.
    void onOssVideoList(const QString& error, const QJsonArray& list);

    // The segments' addresses in list order.
    QStringList playbackUrls() const;
    // The title shows the lesson's name (with the segment's number when there are several) in place
    // of the segment's file name.
    void setLessonName(const QString& name);
    QString titleText() const;
    QVector<rePlayItem*> items() const { return m_items; }
    int playingIndex() const { return m_index; }
    PlayWidget* playWidget() const { return m_play; }

signals:
    // The close button: whoever opened the window shows the main window again and drops this one.
    void closeRequested();

public slots:
    void on_pushButtonClose_clicked();
    void on_pushButtonMin_clicked();
    void updatePage(MediaPlayer::MediaStatus status);

private:
    void playAt(int index);
    QString titleFor(const QString& address) const;
    void onSegmentClicked(rePlayItem* item, const QString& address);

    QLabel* m_title = nullptr;
    QStackedWidget* m_pages = nullptr;
    PlayWidget* m_play = nullptr;
    QLabel* m_loadLabel = nullptr;
    QListWidget* m_list = nullptr;
    QMovie* m_loading = nullptr;
    QVector<rePlayItem*> m_items;
    QMap<rePlayItem*, QString> m_urls;
    QString m_lessonName;
    int m_index = 0;
};
