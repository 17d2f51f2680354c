#include "clientlogcapture.h"

#include <QFile>
#include <mutex>

#include "common/moption.h"
#include "zvlog/zvlog.h"
#include "zvsdkowner.h"

namespace {

// A standard mutex: the thread sanitizer sees it (Qt's own locks live in an uninstrumented library).
std::mutex g_lock;
QList<QPair<QtMsgType, QString>> g_lines;
bool g_recording = false;
QtMessageHandler g_previousHandler = nullptr;

// Lines go to the client log, as in a run, and to Qt Test's output.
void recordingHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    QtMessageHandler previous = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        g_lines.append({type, message});
        if (g_recording) previous = g_previousHandler;
    }
    outputMessage(type, context, message);
    if (previous) previous(type, context, message);
}

}  // namespace

ClientLogCapture::ClientLogCapture() : m_owners(ownLibraryUnlessOwned()) {
    if (m_configHome.isValid()) qputenv("XDG_CONFIG_HOME", m_configHome.path().toUtf8());
}

ClientLogCapture::~ClientLogCapture() {
    m_owners.reset();
    stopRecording();
}

bool ClientLogCapture::install() {
    if (!m_configHome.isValid() || !m_applicationFolder.isValid()) return false;
    setAppDataPathForTesting(m_applicationFolder.path());
    ZvLog* log = ZvLog::instance();
    log->setUploadLogPath(ZvLog::uploadSettingsPath());
    log->install_log(ZvLog::clientLogFolder());
    return true;
}

void ClientLogCapture::startRecording() {
    std::lock_guard<std::mutex> lock(g_lock);
    if (g_recording) return;
    g_recording = true;
    g_previousHandler = qInstallMessageHandler(recordingHandler);
}

void ClientLogCapture::stopRecording() {
    std::lock_guard<std::mutex> lock(g_lock);
    if (!g_recording) return;
    g_recording = false;
    // Qt Test puts back the handler it found as its run ends, and its loggers go: once that has
    // replaced ours, Qt Test's own handler must not come back.
    const QtMessageHandler current = qInstallMessageHandler(nullptr);
    qInstallMessageHandler(current == recordingHandler ? g_previousHandler : current);
    g_previousHandler = nullptr;
}

QStringList ClientLogCapture::lines(QtMsgType type) const {
    std::lock_guard<std::mutex> lock(g_lock);
    QStringList out;
    for (const auto& line : g_lines) {
        if (line.first == type) out << line.second;
    }
    return out;
}

void ClientLogCapture::clearLines() {
    std::lock_guard<std::mutex> lock(g_lock);
    g_lines.clear();
}

QString ClientLogCapture::mainLog() const {
    ZvLog::instance()->flush();
    QFile file(ZvLog::instance()->mainLogPath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
