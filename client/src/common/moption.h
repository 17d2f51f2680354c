#pragma once

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QVariant>

class QSettings;

// The client's options store: one process-wide object over "setting.ini" in the application folder.
// Reads may come from any thread; writes come from the GUI thread. Both take the same lock, because
// reading and writing move the settings object's current group.
class MOption : public QObject {
    Q_OBJECT
public:
    static MOption* instance();

    // A store over the given INI file (the process-wide one uses getDataPath() + "/setting.ini").
    // The file is created readable by the user only, since it holds the remembered log-in.
    explicit MOption(const QString& iniFilePath, QObject* parent = nullptr);

    // The value under group/key; else the built-in default for key; else an invalid QVariant.
    QVariant option(const QString& key, const QString& group);
    // Stores the value and writes the file before returning.
    void setOption(const QVariant& value, const QString& key, const QString& group);
    QVariant defaultValue(const QString& key);

    QString fileName() const;

private:
    void fillDefaults();

    QSettings* m_settings;
    QHash<QString, QVariant> m_defaults;
    QMutex m_mutex;
};

// The application's data folder (the program's folder); created when missing.
QString getDataPath();
// The profile folder: the program's folder unless the client was started with another one.
QString getAppDataPathV2();
// Makes getAppDataPathV2() and getDataPath() answer `dir` (the "--profile" folder of a second client on
// one machine). Call before the first MOption::instance().
void setProfileFolder(const QString& dir);
// The folder given by setProfileFolder(); empty when the client runs without one.
QString getProfileFolder();
// The client's version text: "setting.ini" [version] "version"; empty when not stored.
QString get_jtc_version();

// Tests only: makes getAppDataPathV2() and getDataPath() answer `dir` instead of the program's folder.
// Call before the first MOption::instance().
void setAppDataPathForTesting(const QString& dir);
