#pragma once

#include <QDialog>
#include <QWidget>

// Stand-ins of the classroom parts that are not built yet, with the names and calls the classroom
// uses. Each says that it is not built.

// The recording bar.
class RecorderBar : public QWidget {
    Q_OBJECT
public:
    explicit RecorderBar(QWidget* parent = nullptr);
    void stopRecord() {}
signals:
    void viewFile(QString file);
};
