#include "zvlog/zvlog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <limits>
#include <mutex>
#include <shared_mutex>

#include "common/clientservices.h"
#include "common/moption.h"
#include "common/outsideprogram.h"
#include "common/sysinfo.h"
#include "common/zvsysinfo.h"
#include "zvlog/ZvBreakpad/handler/qbreakpadhandler.h"
#include "zvlog/logredactor.h"
#include "zvlog/logtime.h"
#include "zvlog/logwriter.h"

namespace {

// Held shared by every message on its way into the log, exclusively by the log's end.
std::shared_mutex& handlerUse() {
    static std::shared_mutex use;
    return use;
}

const char kReportMarker[] = "zv_log";
const char kFileStampFormat[] = "yyyy_MM_dd_hh_mm_ss";
const char kCrashDumpFolder[] = "logs/crashes";
const char kReporterName[] = "/ZvLogReport";
const char kInstalledPrefix[] = "/Applications";
const char kSystemGroup[] = "system";

// How one log folder is cleaned: its day marker, the files it lists, and how a file name gives its time.
struct CleanUpRule {
    QString markerDateFormat;
    QStringList nameFilters;
    // Known parts around the time stamp in a base name, taken off before it is read.
    QStringList prefixes;
    QStringList suffixes;
    QString stampFormat;
    int keepDays;
};

const CleanUpRule& clientLogRule() {
    // "_media" and "_mediaAlarm" name the media bridge's own files in the same folder.
    static const CleanUpRule rule{"yyyy_MM_dd",
                                  {"*.*"},
                                  {"crash_", "http_", "sdk_", "sdk-error_", "recorde_"},
                                  {"_mediaAlarm", "_media"},
                                  kFileStampFormat,
                                  ZvLog::kClientLogKeepDays};
    return rule;
}

const CleanUpRule& sdkLogRule() {
    static const CleanUpRule rule{"yyyyMMdd", {"*.log", "*.dat"}, {}, {}, "yyyyMMddhhmmss", ZvLog::kSdkLogKeepDays};
    return rule;
}

// A day marker of this folder: exactly a date in the marker form followed by ".dat".
bool isDayMarker(const QString& name, const QString& dateFormat) {
    const QString suffix = ".dat";
    if (!name.endsWith(suffix) || name.size() != dateFormat.size() + suffix.size()) return false;
    return QDate::fromString(name.left(dateFormat.size()), dateFormat).isValid();
}

// The time a log file's name carries, or an invalid time when the name is not a known log name.
QDateTime stampOfName(const QString& name, const CleanUpRule& rule) {
    QString stamp = QFileInfo(name).baseName();
    for (const QString& prefix : rule.prefixes) {
        if (stamp.startsWith(prefix)) {
            stamp.remove(0, prefix.size());
            break;
        }
    }
    for (const QString& suffix : rule.suffixes) {
        if (stamp.endsWith(suffix)) {
            stamp.chop(suffix.size());
            break;
        }
    }
    if (stamp.size() != rule.stampFormat.size()) return QDateTime();
    return QDateTime::fromString(stamp, rule.stampFormat);
}

// Runs once per calendar day: the day marker written at the end stops later runs of the same day.
void cleanFolder(const QString& dir, const CleanUpRule& rule) {
    const QDate today = QDate::currentDate();
    const QString marker = dir + "/" + today.toString(rule.markerDateFormat) + ".dat";
    if (QFile::exists(marker)) return;

    QDir folder(dir);
    const QStringList names =
        folder.entryList(rule.nameFilters, QDir::Files | QDir::Readable | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        if (isDayMarker(name, rule.markerDateFormat)) {
            folder.remove(name);
            continue;
        }
        const QDateTime stamp = stampOfName(name, rule);
        if (stamp.isValid() && stamp.date().daysTo(today) > rule.keepDays) folder.remove(name);
    }

    QFile markerFile(marker);
    if (LogWriter::openOwnerOnly(markerFile, true)) markerFile.write("1");
}

QString perUserConfigFolder() { return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation); }

// The profile folder of a client started with one, so two clients on one machine keep apart logs;
// else the application folder when the client is installed in "/Applications", else the per-user
// folder.
QString logRoot() {
    const QString profile = getProfileFolder();
    if (!profile.isEmpty()) return profile;
    const QString applicationFolder = getAppDataPathV2();
    return applicationFolder.startsWith(kInstalledPrefix) ? applicationFolder : perUserConfigFolder();
}

// The local time in the line form "yyyy-MM-dd hh:mm:ss-z" (z: milliseconds without leading zeros).
QString lineTime() { return localLogTime(false); }

QString levelTag(QtMsgType type) {
    switch (type) {
        case QtDebugMsg:
            return "[Debug]";
        case QtWarningMsg:
            return "[Warning]";
        case QtCriticalMsg:
            return "[Critical]";
        case QtFatalMsg:
            return "[Fatal]";
        case QtInfoMsg:
            break;
    }
    return QString();
}

}  // namespace

void outputMessage(QtMsgType type, const QMessageLogContext& context, const QString& msg) {
    const QString level = levelTag(type);
    if (type == QtWarningMsg && msg.contains("libpng")) return;
    const QString location = "[" + QString::fromUtf8(context.file ? context.file : "") + "][" +
                             QString::number(context.line) + "][" +
                             QString::fromUtf8(context.function ? context.function : "") + "]";
    const QString timeTag = "[" + lineTime() + "]";
    if (msg.contains("QPainter::setRenderHint")) return;

    // The log may be going (its owner ends it before the application object): it waits for the
    // messages under way, and later ones find none and go to standard error.
    std::shared_lock<std::shared_mutex> use(handlerUse());
    ZvLog* log = ZvLog::existing();
    if (!log) {
        std::fprintf(stderr, "%s\n", qPrintable(level + timeTag + location + msg));
        return;
    }
    const QString text = LogRedactor::redact(msg);
    if (type != QtFatalMsg && !log->admitRepeat(level + location + text)) return;
    const QString line = log->reportLine(level + timeTag, location, text);
    if (type == QtFatalMsg) {
        // Qt aborts as soon as this returns: the queued lines and this one must be on disk first.
        log->writeNow(line);
        return;
    }
    log->write_log(line);
}

ZvLog* ZvLog::instance() {
    return ClientServices::service<ZvLog>([] { return new ZvLog; });
}

ZvLog* ZvLog::existing() { return ClientServices::existing<ZvLog>(); }

ZvLog::ZvLog() {
    m_os = systemText();
    m_cpu = ZvSysInfo::getCpuInfo();
    m_memoryMax = ZvSysInfo::getMemorySize();
    m_platform = platformText();
    m_statusTimer = new QTimer(this);
    m_statusTimer->setInterval(kStatusIntervalMs);
    // A coarse timer may fire up to 5 % early.
    m_statusTimer->setTimerType(Qt::PreciseTimer);
    connect(m_statusTimer, &QTimer::timeout, this, &ZvLog::onNormalLog);
    // The first use may come from any thread that logs; lines are written on the GUI thread.
    if (QCoreApplication::instance() != nullptr) moveToThread(QCoreApplication::instance()->thread());
}

ZvLog::~ZvLog() {
    // Messages issued after this object is gone must not reach it; those under way end first.
    QtMessageHandler previous = qInstallMessageHandler(nullptr);
    if (previous != outputMessage) qInstallMessageHandler(previous);
    { std::unique_lock<std::shared_mutex> noMessageUnderWay(handlerUse()); }
    m_statusTimer->stop();
    waitForReporterStart();
    closeFile();
}

QString ZvLog::systemText() {
    const QString type = QSysInfo::productType();
    const QString version = QSysInfo::productVersion();
    static const QStringList tagged = {"10.7", "10.8", "10.9", "10.10"};
    if ((type == "osx" || type == "macos") && tagged.contains(version)) return "mac" + version;
    return version;
}

QString ZvLog::platformText() {
    QString text = QString::fromUtf8(ZvSysInfo::getHardWareJsonData());
    text.remove("\\n");
    text.remove('\\');
    return text;
}

QString ZvLog::clientLogFolder() { return logRoot() + "/logs"; }

QString ZvLog::sdkLogFolder() { return logRoot() + "/sdk_log"; }

QString ZvLog::uploadSettingsPath() { return getAppDataPathV2() + "/config/upload.ini"; }

QString ZvLog::reporterProgramPath() { return QDir::toNativeSeparators(getAppDataPathV2() + kReporterName); }

void ZvLog::install_log(const QString& dir) {
    QBreakpadHandler::instance()->setDumpPath(kCrashDumpFolder);
    QBreakpadHandler::instance()->setProcessPath(reporterProgramPath());

    m_logDir = dir;
    qDebug() << "log dir:" << dir;
    LogWriter::makeLogFolder(dir);

    // Each name reads the clock anew, so the seconds of the four names may differ.
    auto stamped = [&dir](const char* pattern) {
        return QDir::toNativeSeparators(
            QString(pattern).arg(dir, QDateTime::currentDateTime().toString(kFileStampFormat)));
    };
    m_mainLogPath = stamped("%1/%2.log");
    m_sdkLogPath = stamped("%1/sdk_%2.log");
    m_sdkErrorLogPath = stamped("%1/sdk-error_%2.log");
    m_httpLogPath = stamped("%1/http_%2.log");

    setUploadValue(kSystemGroup, "httppath", m_httpLogPath);
    setUploadValue(kSystemGroup, "infopath", perUserConfigFolder() + "/binfo.txt");

    {
        std::lock_guard<std::mutex> lock(m_writer.fileMutex());
        openForAppend(m_mainFile, m_mainLogPath);
        openForAppend(m_sdkFile, m_sdkLogPath);
        openForAppend(m_sdkErrorFile, m_sdkErrorLogPath);
        openForAppend(m_httpFile, m_httpLogPath);
    }

    qInstallMessageHandler(outputMessage);
    // The first status line reports the processor load from here on.
    SysInfo::instance().init();
    m_statusTimer->start();
    removeLogs(dir);

    for (const QString& path : {m_httpLogPath, m_sdkLogPath, m_sdkErrorLogPath, m_mainLogPath}) {
        setUploadValue(QFileInfo(path).baseName(), "path", path);
    }
    if (m_uploadSettings != nullptr) m_uploadSettings->sync();
}

void ZvLog::openForAppend(QFile& file, const QString& path) {
    if (file.isOpen()) file.close();
    // The writer creates the file with its first line.
    file.setFileName(path);
}

void ZvLog::reportLog(QString outLine, QString line, QString msg, int type) {
    Q_UNUSED(type);
    write_log(reportLine(outLine, line, msg));
}

void ZvLog::reportLog(QString outLine, QString line, QString msg) { write_log(reportLine(outLine, line, msg)); }

QString ZvLog::reportLine(const QString& outLine, const QString& line, const QString& msg) {
    const QString lineEnd = "\r\n";
    if (!msg.contains(kReportMarker)) return outLine + line + msg + lineEnd;

    QString text = msg;
    text.remove(kReportMarker);
    getStrInt(text, "$#$", "upload speed:%1KB/s");
    getStrInt(text, "#$#", "download speed:%1KB/s");
    const int client = getStrInt(text, "$$", QString());
    QString typeWord;
    if (client == 1) {
        typeWord = "signal_client";
    } else if (client == 2) {
        typeWord = "media_client";
    } else if (client == 0 || client == 3) {
        typeWord = "zv_client";
    }
    const int count = getStrInt(text, "@@", "count:%1");
    QString tag;
    if (count < 1) {
        tag = "zv_error";
    } else if (client == 1) {
        tag = "signal_reconnect";
    } else if (client == 2) {
        tag = "media_reconnect";
    }
    text.remove("\\n");
    text.remove('\\');
    return outLine + line + typeWord + "   " + tag + "  " + text + lineEnd;
}

int ZvLog::getStrInt(QString& text, const QString& marker, const QString& format) {
    const int first = text.indexOf(marker);
    if (first < 0) return 0;
    bool isNumber = false;
    int number = text.split(marker, Qt::KeepEmptyParts).value(1).toInt(&isNumber);
    if (!isNumber) number = 0;
    const int end = text.lastIndexOf(marker) + marker.size();
    text.replace(first, end - first, format.isEmpty() ? QString() : format.arg(number));
    return number;
}

QByteArray ZvLog::lineBytes(const QString& text) { return (text + '\n').toUtf8(); }

qint64 ZvLog::monotonicMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool ZvLog::admitRepeat(const QString& key) {
    QString count;
    if (m_repeats.admit(key, monotonicMs(), &count)) return true;
    if (!count.isEmpty()) write_log("[" + lineTime() + "]" + count + "\r\n");
    return false;
}

void ZvLog::writeRepeatCounts(qint64 nowMs) {
    for (const QString& count : m_repeats.takeQuiet(nowMs)) write_log("[" + lineTime() + "]" + count + "\r\n");
}

void ZvLog::write_log(const QString& text) { m_writer.append(&m_mainFile, lineBytes(text), m_showLog); }

void ZvLog::writeNow(const QString& text) { m_writer.writeNow(&m_mainFile, lineBytes(text), m_showLog); }

void ZvLog::flush() { m_writer.flush(); }

void ZvLog::closeFile() {
    // The counts of messages still repeating go in before the files close.
    writeRepeatCounts(std::numeric_limits<qint64>::max());
    m_writer.flush();
    std::lock_guard<std::mutex> lock(m_writer.fileMutex());
    for (QFile* file : {&m_mainFile, &m_sdkFile, &m_sdkErrorFile, &m_httpFile}) {
        if (file->isOpen()) file->close();
        // Lines that come later are not written (nor the files created again).
        file->setFileName(QString());
    }
}

void ZvLog::appendTimeStamped(QFile& file, const QString& info) {
    const QString line = lineTime() + ' ' + LogRedactor::redact(info);
    m_writer.append(&file, lineBytes(line), false);
}

void ZvLog::sdkLog(QString info) { appendTimeStamped(m_sdkFile, info); }

void ZvLog::sdkErrorLog(QString info) { appendTimeStamped(m_sdkErrorFile, info); }

void ZvLog::setShowLog(bool show) { m_showLog = show; }

void ZvLog::setClientName(const QString& name) { m_clientName = name; }

void ZvLog::setClientVersion(const QString& version) {
    m_clientVersion = version;
    m_clientVersion.remove('V');
}

QString ZvLog::clientName() const { return m_clientName; }

QString ZvLog::clientVersion() const { return m_clientVersion; }

void ZvLog::startReport() { m_report = true; }

void ZvLog::stopReport() { m_report = false; }

QString ZvLog::logPath() const { return m_logDir; }

QString ZvLog::mainLogPath() const { return m_mainLogPath; }

QString ZvLog::sdkLogPath() const { return m_sdkLogPath; }

QString ZvLog::sdkErrorLogPath() const { return m_sdkErrorLogPath; }

QString ZvLog::httpLogPath() const { return m_httpLogPath; }

void ZvLog::setUploadLogPath(const QString& path) {
    delete m_uploadSettings;
    QDir().mkpath(QFileInfo(path).absolutePath());
    m_uploadSettings = new QSettings(path, QSettings::IniFormat, this);
    m_uploadSettings->setIniCodec("UTF-8");
}

void ZvLog::setNameSpace(const QString& ns) {
    m_nameSpace = ns.isEmpty() ? QString("zuva") : ns;
    writeAllInfo("namespace", ns);
}

void ZvLog::setUploadValue(const QString& group, const QString& key, const QVariant& value) {
    if (m_uploadSettings == nullptr) return;
    m_uploadSettings->beginGroup(group);
    m_uploadSettings->setValue(key, value);
    m_uploadSettings->endGroup();
}

void ZvLog::writeAllInfo(const QString& key, const QVariant& value) {
    setUploadValue(kSystemGroup, key, value);
    // An empty path has an empty base name: that write lands at the top level of the file.
    for (const QString& path : {m_httpLogPath, m_sdkLogPath, m_sdkErrorLogPath, m_mainLogPath, m_sdkOwnLogPath}) {
        setUploadValue(QFileInfo(path).baseName(), key, value);
    }
    if (m_uploadSettings != nullptr) m_uploadSettings->sync();
}

void ZvLog::removeLogs(const QString& dir) { cleanFolder(dir, clientLogRule()); }

void ZvLog::removeSdkLogs(const QString& dir) { cleanFolder(dir, sdkLogRule()); }

void ZvLog::startUpload() {
    if (m_uploadSettings != nullptr) m_uploadSettings->sync();
    const QString program = reporterProgramPath();
    qDebug() << "log reporter:" << program;
    closeFile();
    // One start at a time; the thread is joined before the next start and before this object goes, so
    // the start never races the process's shut-down.
    waitForReporterStart();
    m_reporterStart = std::thread([program] { OutsideProgram::startDetached(program); });
}

void ZvLog::waitForReporterStart() {
    if (m_reporterStart.joinable()) m_reporterStart.join();
}

QByteArray ZvLog::statusLine() const {
    QJsonObject status;
    status.insert("cpu", QJsonObject{{"info", m_cpu}, {"used", m_cpuUsed}});
    status.insert("log_type", 1);
    status.insert("memory", QJsonObject{{"max", m_memoryMax}, {"used", m_memoryUsed}});
    status.insert("namespace", m_nameSpace);
    status.insert("nickname", m_nickname);
    status.insert("os", m_os);
    status.insert("packet_download_kbps", m_downloadKbps);
    status.insert("packet_loss_rate", QJsonArray::fromVariantList(m_packetLoss.values()));
    status.insert("packet_upload_kbps", m_uploadKbps);
    status.insert("platform", m_platform);
    status.insert("role", m_role);
    status.insert("room_sdk_id", m_roomId);
    status.insert("sdk", 5);
    status.insert("timestamp", QDateTime::currentMSecsSinceEpoch() + m_serverTimeOffsetMs);
    status.insert("user_id", m_userId);
    return QJsonDocument(status).toJson(QJsonDocument::Compact);
}

void ZvLog::onNormalLog() {
    // Processor load since the previous line; memory in use in the unit of the maximum (bytes).
    SysInfo& system = SysInfo::instance();
    m_cpuUsed = qRound(system.cpuLoadAverage());
    m_memoryUsed = qRound64(system.memoryUsed() * double(m_memoryMax) / 100.0);
    m_writer.append(&m_httpFile, statusLine() + '\n', false);
    writeRepeatCounts(monotonicMs());
}
