/*
 * Runs the server program as a child process and wraps its addresses and admin calls for tests.
 * start() builds the command line from the chosen services, then reads the child's standard output
 * until the ports are announced. The address methods and the admin calls rest on the HTTP port
 * found there, so they need a start() that returned true. configureClient() writes the same
 * addresses into an options store. stop() ends the child, and the destructor calls it too.
 */
#include "localwebserver.h"

#include <httplib.h>
#include <sys/prctl.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUdpSocket>
#include <csignal>

#include "../../sdk/support/sockets.h"
#include "clienttestmain.h"
#include "common/moption.h"
#include "common/serverconfig.h"

// Runs in the child between fork and exec, and the setting survives the exec. Linux ties the
// signal to the thread that made the child, so start the server from a thread that lasts as long
// as the server is needed.
void ServerProcess::setupChildProcess() { ::prctl(PR_SET_PDEATHSIG, SIGTERM); }

LocalWebServer::~LocalWebServer() { stop(); }

bool LocalWebServer::start(QString& error) {
    if (!m_dataDir.isValid()) {
        error = "no temporary data folder";
        return false;
    }
    // The key must lie in the data folder before the program is launched, because the server loads
    // it from there.
    if (hasWeb() && !usePreparedSignOnKey(error)) return false;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A value set in the surrounding shell would otherwise be inherited by the server.
    environment.remove("ORVANE_SIGNING_SALT");
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(ORVANE_LOCALSERVER_PROGRAM, arguments());
    const QDeadlineTimer deadline(kStartLimitMs);
    const QRegularExpression listening("listening .*http_port=(\\d+)");
    const QRegularExpression uploadPort("listening .* upload_port=(\\d+)");
    while (!deadline.hasExpired()) {
        // Lines already buffered are taken before waiting, since waitForReadyRead() waits for new
        // data. One wait lasts at most a second, so a child that has ended is noticed long before
        // the start limit.
        if (!m_process.canReadLine() &&
            !m_process.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 1000)))) {
            if (m_process.state() == QProcess::NotRunning) break;
            continue;
        }
        while (m_process.canReadLine()) {
            const QString line = QString::fromUtf8(m_process.readLine());
            // A line with "listening", "http_port=40123" and "upload_port=40124" sets both ports.
            // Both are read before the readiness check, which without web services returns at the
            // first line giving an HTTP port.
            const QRegularExpressionMatch match = listening.match(line);
            if (match.hasMatch()) m_httpPort = match.captured(1).toInt();
            const QRegularExpressionMatch upload = uploadPort.match(line);
            if (upload.hasMatch()) m_uploadPort = upload.captured(1).toInt();
            // The web services announce their key once they are ready.
            if (m_httpPort > 0 && (!hasWeb() || line.startsWith("sign-on public key:"))) return true;
        }
    }
    // The text is put together before stop(), which would change the state and exit code it
    // reports.
    error = QString("orvane-localserver did not come up (state %1, exit %2)")
                .arg(int(m_process.state()))
                .arg(m_process.exitCode());
    stop();
    return false;
}

// Without a prepared key this succeeds and does nothing. QFile::copy refuses an existing target,
// so with one the data folder must not hold a private key yet.
bool LocalWebServer::usePreparedSignOnKey(QString& error) const {
    const QString prepared = qEnvironmentVariable("ZV_TEST_SIGNON_KEY");
    if (prepared.isEmpty()) return true;
    const QString dataFolder = m_dataDir.filePath("data");
    const QString target = dataFolder + "/signon-private.pem";
    if (!QDir().mkpath(dataFolder) || !QFile::copy(prepared, target) ||
        !QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        error = QString("cannot copy the prepared sign-on key %1 into %2").arg(prepared, dataFolder);
        return false;
    }
    return true;
}

// Port 0 lets the system choose a free port, which start() then learns from the output. The media
// port is instead picked here and passed as a number, and the probe for it runs just for services
// with a relay.
QStringList LocalWebServer::arguments() const {
    const QStringList common = {"--host", "127.0.0.1",  "--http-port", "0",      "--tcp-port",
                                "0",      "--udp-port", "0",           "--quiet"};
    const auto media = [] { return QStringList{"--media-port", QString::number(freeUdpPort()), "--media-hosts", "1"}; };
    if (m_services == Services::SignallingOnly) return common + QStringList{"--tcp-only"};
    if (m_services == Services::SignallingAndMedia) return common + QStringList{"--tcp-only"} + media();
    QStringList web = {"--data-dir", m_dataDir.filePath("data"), "--upload-port", "0", "--backup-host", kBackupHost};
    if (m_services == Services::WebAndMedia) web += media();
    if (m_docsWarm) web << "--docs-warm";
    return common + web;
}

// Does nothing when no process runs, so the destructor may follow an explicit stop(). The server
// gets 30 s to end by itself before it is killed. The port members keep their last values.
void LocalWebServer::stop() {
    if (m_process.state() == QProcess::NotRunning) return;
    m_process.terminate();
    if (!m_process.waitForFinished(30000)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

QString LocalWebServer::apiUrl() const { return QString("http://127.0.0.1:%1").arg(m_httpPort); }

QString LocalWebServer::selectUrl() const { return apiUrl() + "/server/select.do"; }

QString LocalWebServer::backupApiUrl() const { return QString("http://%1:%2").arg(kBackupHost).arg(m_httpPort); }

QString LocalWebServer::signOnPublicKeyFile() const { return m_dataDir.filePath("data/signon-public.pem"); }

// A null store means the process-wide one. Without a relay the media address is not written, so a
// value already in the store stays.
void LocalWebServer::configureClient(MOption* store) const {
    MOption* options = store ? store : MOption::instance();
    pointWebApiAt(options, apiUrl());
    options->setOption(backupApiUrl(), ServerConfig::kBackupApiUrl, ServerConfig::kGroup);
    options->setOption(signOnPublicKeyFile(), ServerConfig::kSignOnPublicKeyFile, ServerConfig::kGroup);
    if (hasMedia()) options->setOption(apiUrl(), ServerConfig::kMediaUrl, ServerConfig::kGroup);
}

namespace {
// No answer, a body that is not JSON and JSON that is not an object all become an empty object.
// The HTTP status is not looked at.
QJsonObject objectOf(const httplib::Result& result) {
    return result ? QJsonDocument::fromJson(QByteArray::fromStdString(result->body)).object() : QJsonObject();
}
}  // namespace

QJsonObject LocalWebServer::post(const QString& path, const QJsonObject& body) const {
    httplib::Client client("127.0.0.1", m_httpPort);
    return objectOf(client.Post(path.toStdString(), QJsonDocument(body).toJson().toStdString(), "application/json"));
}

QJsonObject LocalWebServer::get(const QString& target) const {
    httplib::Client client("127.0.0.1", m_httpPort);
    // The target goes out as written, so callers must percent-encode special characters
    // themselves.
    client.set_url_encode(false);
    return objectOf(client.Get(target.toStdString()));
}

// Acceptance is read from a "rule" member in the answer; a failed request therefore gives false.
bool LocalWebServer::webFault(const QJsonObject& rule) const { return post("/admin/web/fault", rule).contains("rule"); }

void LocalWebServer::clearWebFaults() const { post("/admin/web/fault", QJsonObject{{"mode", "clear"}}); }

// Missing members turn into empty values along the chain, so 0 means either an unseen call or a
// request that failed.
int LocalWebServer::journalCount(const QString& call) const {
    const QJsonObject calls = get("/admin/web/journal?call=" + call).value("calls").toObject();
    return calls.value(call).toObject().value("count").toInt();
}

QJsonObject LocalWebServer::lastParams(const QString& call) const {
    const QJsonObject calls = get("/admin/web/journal?call=" + call).value("calls").toObject();
    return calls.value(call).toObject().value("last_params").toObject();
}

QJsonObject LocalWebServer::lastHeaders(const QString& call) const {
    const QJsonObject calls = get("/admin/web/journal?call=" + call).value("calls").toObject();
    return calls.value(call).toObject().value("last_headers").toObject();
}

// Binding to port 0 makes the system pick the port, and the probe's destructor frees it again on
// return. The result is 0 when the bind fails.
int LocalWebServer::freeUdpPort() {
    QUdpSocket probe;
    if (!probe.bind(QHostAddress(QHostAddress::LocalHost), 0)) return 0;
    return probe.localPort();
}

int LocalWebServer::closedPort() {
    const int port = zvtest::refusedPort();
    return port > 0 ? port : 1;
}
