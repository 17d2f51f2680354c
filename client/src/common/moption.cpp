/*
 * Keeps the client's options in an INI file and decides which folder that file lives in. The
 * folder functions answer an override when one is set and the program's folder otherwise;
 * instance() asks them once, at its first call, and opens the store there. Reads fall back to a
 * table of defaults that is filled in the constructor.
 */
#include "common/moption.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSettings>
#include <QStringList>

namespace {

const char kSettingsFileName[] = "/setting.ini";
const QFileDevice::Permissions kUserOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The current folder when the program was loaded, before main could change it.
const QString& startFolder() {
    static const QString folder = QDir::currentPath();
    return folder;
}
// Forces startFolder() to run while the program loads; otherwise its static would be set at first
// use, perhaps after the current folder had changed.
const bool kStartFolderTaken = (startFolder(), true);

// A function-local static is built at first use, so it is ready even for a caller that runs during
// static initialisation.
QString& appDataPathOverride() {
    static QString dir;
    return dir;
}

QString& profileFolderSetting() {
    static QString dir;
    return dir;
}

// Creates the file when missing and keeps it readable by the user only.
void restrictToUser(const QString& path) {
    QFile file(path);
    // Opening for writing truncates, so this is done only for a missing file; an existing one
    // keeps its contents.
    if (!file.exists()) file.open(QIODevice::WriteOnly);
    file.close();
    file.setPermissions(kUserOnly);
}

}  // namespace

MOption* MOption::instance() {
    // The path is fixed at the first call, so a folder set later does not move the store. No
    // destructor runs for the object at exit, which leaves it usable during shutdown.
    static MOption* const store = new MOption(getDataPath() + kSettingsFileName);
    return store;
}

MOption::MOption(const QString& iniFilePath, QObject* parent) : QObject(parent) {
    Q_UNUSED(kStartFolderTaken);
    // Comes before QSettings so that the permissions are in place before any value is written.
    restrictToUser(iniFilePath);
    m_settings = new QSettings(iniFilePath, QSettings::IniFormat, this);
    fillDefaults();
    // The codec must be set before the first read or write. fillDefaults() fills only the hash, so
    // it may run earlier.
    m_settings->setIniCodec("UTF-8");
}

void MOption::fillDefaults() {
    const QColor windowColor(100, 178, 226, 255);
    const QList<QPair<QString, QVariant>> defaults = {
        {"WindowBGPixmap", startFolder() + "/theme/saved/recommand/bg2.png"},
        {"WindowBGColor", windowColor},
        {"AeroTransparent", 251},
        {"WidgetTransparent", 252},
        {"Recommand", QStringList{"theme/saved/recommand/bg1.png", "theme/saved/recommand/bg2.png",
                                  "theme/saved/recommand/bg3.png", "theme/saved/recommand/bg4.png"}},
        {"WindowBGPixmapType", QString("bitmap")},
        {"RemeberPasswd", 0},
        {"AutoLogin", 0},
        {"NOTREMIND", 0},
        {"QUITORHIDE", QString("QuitApp")},
        {"MINTOTRAY", 0},
        {"SHORTCUTS", QString("Ctrl + H")},
        {"MainWindowBootAutoLogin", 0},
        {"last login", QStringList()},
        {"AverageColor", windowColor},
        {"Refresh_Auto", 0},
        {"Refresh_By_Hand", 2},
        {"Refresh_TIME", 5},
    };
    for (const auto& pair : defaults) m_defaults.insert(pair.first, pair.second);
}

QVariant MOption::option(const QString& key, const QString& group) {
    QMutexLocker lock(&m_mutex);
    m_settings->beginGroup(group);
    // Defaults are looked up by key alone, so the same key in two groups shares one default.
    QVariant value = m_settings->value(key, m_defaults.value(key));
    m_settings->endGroup();
    return value;
}

void MOption::setOption(const QVariant& value, const QString& key, const QString& group) {
    QMutexLocker lock(&m_mutex);
    m_settings->beginGroup(group);
    m_settings->setValue(key, value);
    m_settings->endGroup();
    m_settings->sync();
}

// Needs no lock, because the hash does not change after construction.
QVariant MOption::defaultValue(const QString& key) { return m_defaults.value(key); }

QString MOption::fileName() const { return m_settings->fileName(); }

QString getAppDataPathV2() {
    if (!appDataPathOverride().isEmpty()) return appDataPathOverride();
    return QCoreApplication::applicationDirPath();
}

QString getDataPath() {
    QString path = getAppDataPathV2();
    if (path.isEmpty()) path = getAppDataPathV2();
    if (!QFileInfo(path).isDir()) {
        // mkpath() cannot create a folder where a plain file stands, so such a file is removed
        // first; for a missing path the removal does nothing.
        QFile::remove(path);
        QDir().mkpath(path);
    }
    return path;
}

QString get_jtc_version() { return MOption::instance()->option("version", "version").toString(); }

// Unlike setProfileFolder(), this leaves the answer of getProfileFolder() unchanged.
void setAppDataPathForTesting(const QString& dir) { appDataPathOverride() = dir; }

void setProfileFolder(const QString& dir) {
    appDataPathOverride() = dir;
    profileFolderSetting() = dir;
}

QString getProfileFolder() { return profileFolderSetting(); }
