#pragma once

#include <QMovie>
#include <QMutex>
#include <QString>

#include "ovuicommon/wbd_graphics_abstract_item.h"

class QDataStream;

// A picture (static, or an animated GIF) on the item scene.
class wbd_graphics_pixmap_item : public wbd_graphics_abstract_item {
    Q_OBJECT
public:
    enum { Type = UserType + 3 };
    wbd_graphics_pixmap_item(qreal sceneWidth, qreal sceneHeight, QObject* parent = nullptr);
    ~wbd_graphics_pixmap_item() override;

    int type() const override { return Type; }
    void setFile(const QString& path);
    QString get_file() const { return m_file; }
    bool isExist() const;
    virtual void start() {}
    virtual void stop() {}
    virtual void pause() {}
    virtual void resume() {}

    // The item's board record: rectangle, file, z, top-left in scene coordinates.
    void write(QDataStream& out) const;
    void read(QDataStream& in);

public slots:
    void onFrameChanged(int id);

private:
    QSizeF minimumFor(const QSize& picture) const;

    QString m_file;
    QMovie* m_movie;
    QMutex m_mutex;
};
