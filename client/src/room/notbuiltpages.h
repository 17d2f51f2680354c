#pragma once

#include <QDialog>
#include <QPoint>
#include <QVariantMap>
#include <QWidget>

#include "room/video/roompagebase.h"

// Stand-ins of the classroom parts that are not built yet, with the names and calls the classroom
// uses. Each says that it is not built; the pages register their page ids, so room operations find
// them, and remember what they were asked to do.

// The whiteboard page ("whiteBoard").
class H5BoardWidget : public QWidget, public RoomPageBase {
    Q_OBJECT
public:
    explicit H5BoardWidget(QWidget* parent = nullptr);
};

// A document's page, under the document's id.
class DocumentWidgetView : public QWidget, public RoomPageBase {
    Q_OBJECT
public:
    DocumentWidgetView(const QString& docId, QWidget* parent = nullptr);
};

// The shared cloud-video page ("VideoPlayWidget").
class PlayVideoWidget : public QWidget, public RoomPageBase {
    Q_OBJECT
public:
    explicit PlayVideoWidget(QWidget* parent = nullptr);
    void play(const QString& url);
    void pause(bool paused);
    void stop();
    void seekreceive(int position);
    void getVideoInfo(const QVariantMap& info);
    QString url() const { return m_url; }
    bool isPaused() const { return m_paused; }
    bool isStopped() const { return m_stopped; }

signals:
    void stopped();

private:
    QString m_url;
    bool m_paused = false;
    bool m_stopped = false;
};

// The page showing the teacher's shared screen or local video on a student's client ("VideoWidgetPage").
class VideoReceiveWidget : public QWidget, public RoomPageBase {
    Q_OBJECT
public:
    explicit VideoReceiveWidget(QWidget* parent = nullptr);
};

// The flower animation: a top-level window without a parent.
class FlowerPlayer : public QWidget {
    Q_OBJECT
public:
    FlowerPlayer();
    // Shows the animation centred on `point` (global coordinates).
    void play(const QPoint& point);
    QPoint lastPoint() const { return m_lastPoint; }

private:
    QPoint m_lastPoint;
};

// The recording bar.
class RecorderBar : public QWidget {
    Q_OBJECT
public:
    explicit RecorderBar(QWidget* parent = nullptr);
    void stopRecord() {}
signals:
    void viewFile(QString file);
};

// The problem report dialog.
class FaultDialog : public QDialog {
    Q_OBJECT
public:
    explicit FaultDialog(QWidget* parent = nullptr);
};
