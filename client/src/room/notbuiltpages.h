#pragma once

#include <QDialog>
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

// The recording bar.
class RecorderBar : public QWidget {
    Q_OBJECT
public:
    explicit RecorderBar(QWidget* parent = nullptr);
    void stopRecord() {}
signals:
    void viewFile(QString file);
};
