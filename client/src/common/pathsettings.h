#pragma once

#include <QObject>

// The course folder the user chose and the fixed folders below it. Paths are built by plain text
// joining on every call; nothing is created or checked on disk.
class PathSettings : public QObject {
    Q_OBJECT
public:
    explicit PathSettings(QObject* parent = nullptr);

    void setCourseDir(const QString& dir);
    // The stored folder; when none is stored and `fallback` is true, the profile folder + "/Orvane"
    // when the client runs with one, else the desktop folder + "/Orvane" (empty when the system has
    // no desktop folder).
    QString courseDir(bool fallback) const;

    QString screenshotDir() const;
    QString downloadDir() const;
    QString recordDir() const;
    QString coursewareDir() const;
    QString UpdateClient() const;

private:
    // The course folder followed by `subFolder`; empty when there is no course folder.
    QString below(const QString& subFolder) const;
};
