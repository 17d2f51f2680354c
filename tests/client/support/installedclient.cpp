/*
 * Builds a throw-away installation from the given program files and runs it as child processes.
 * The constructor does the file work, copying the programs and writing the settings; valid() tells
 * afterwards whether the folders and copies are there, so ask it before start(). Instances from
 * one object share its folders, so logs and the reporter's record add up over runs. The reading
 * methods open those files afresh at each call.
 */
#include "installedclient.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include "common/moption.h"
#include "common/webpages.h"
#include "localwebserver.h"

namespace {

// The leading slash lets the name be appended straight to a folder path; mainLogs() uses it the
// same way below the configuration home.
const char kClientName[] = "/OrvaneClient";
const char kReporterName[] = "/ZvLogReport";
// A version the client reports; the update decision compares with it.
const char kVersion[] = "orvane_5.0.3";

// QFile::copy does not overwrite, so a target that already exists gives false.
bool copyProgram(const QString& from, const QString& to) {
    return QFile::copy(from, to) && QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

}  // namespace

InstalledClient::InstalledClient(const LocalWebServer& server, const QString& clientProgram,
                                 const QString& reporterProgram, const QString& runtimeDir)
    : m_runtimeDir(runtimeDir) {
    // The path of an invalid temporary folder is empty, so the copies below would aim at the root
    // folder. Leaving here keeps m_copied false, and with it valid().
    if (!m_folder.isValid()) return;
    m_copied = copyProgram(clientProgram, m_folder.path() + kClientName) &&
               copyProgram(reporterProgram, m_folder.path() + kReporterName);
    // The web-pages plugin is installed beside the program (a program built without it has none).
    const QString plugin = QFileInfo(clientProgram).dir().filePath(WebPages::kPluginFile);
    // A plugin that is absent changes nothing, but one that is there and cannot be copied makes
    // the installation invalid.
    if (m_copied && QFileInfo::exists(plugin)) m_copied = copyProgram(plugin, m_folder.filePath(WebPages::kPluginFile));
    MOption settings(m_folder.path() + "/setting.ini");
    // The addresses written here hold the server's port, so the server must have been started
    // before this object is built.
    server.configureClient(&settings);
    settings.setOption(kVersion, "version", "version");
}

bool InstalledClient::valid() const { return m_folder.isValid() && m_config.isValid() && m_copied; }

// The caller owns the process. The call does not wait for the launch, so a program that fails to
// start shows in the returned object's state and error.
std::unique_ptr<QProcess> InstalledClient::start(const QString& platform) const {
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", m_runtimeDir);
    environment.insert("XDG_CONFIG_HOME", m_config.path());
    environment.insert("QT_QPA_PLATFORM", platform);
    environment.insert("ZVLOGREPORT_RECORD", reporterRecord());
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->start(m_folder.path() + kClientName, QStringList());
    return process;
}

QString InstalledClient::reporterRecord() const { return m_folder.filePath("reporter.calls"); }

// Counts line feeds in the record, so three lines give 3; a record that cannot be opened gives 0.
int InstalledClient::reporterStarts() const {
    QFile file(reporterRecord());
    return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : 0;
}

QString InstalledClient::mainLogs() const {
    QString text;
    const QDir logs(m_config.path() + kClientName + "/logs");
    // Sorting by name fixes the order of the joined text, and with it which line loggedAt() finds
    // first.
    for (const QFileInfo& file : logs.entryInfoList({"*.log"}, QDir::Files, QDir::Name)) {
        if (file.fileName().startsWith("sdk") || file.fileName().startsWith("http")) continue;
        QFile log(file.absoluteFilePath());
        if (log.open(QIODevice::ReadOnly)) text += QString::fromUtf8(log.readAll());
    }
    return text;
}

// A line that holds the text but no stamp is passed over. The digits after the dash are added as a
// number of milliseconds: "10:20:30-250" gives 10:20:30.250, and "-7" adds 7 ms.
QDateTime InstalledClient::loggedAt(const QString& text) const {
    static const QRegularExpression stamp(R"((\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)-(\d+))");
    for (const QString& line : mainLogs().split('\n')) {
        if (!line.contains(text)) continue;
        const QRegularExpressionMatch match = stamp.match(line);
        if (!match.hasMatch()) continue;
        return QDateTime::fromString(match.captured(1), "yyyy-MM-dd hh:mm:ss").addMSecs(match.captured(2).toInt());
    }
    return QDateTime();
}
