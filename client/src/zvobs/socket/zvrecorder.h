#pragma once

#include <QObject>

// An empty object kept beside the socket classes; nothing makes one.
class ZvRecorder : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
};
