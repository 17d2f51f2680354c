/*
 * Turns the server's latest client version into a yes or no on the update dialog. Both the
 * automatic reply and the hand check pass through IsUpdateVersion, which compares with the local
 * version and keeps its last answer for updateAvailable(). The automatic path adds a threshold,
 * the remembered version and a delay, while the hand check emits dialogWanted() whatever the
 * comparison says.
 */
#include "updatedecision.h"

#include <QDebug>
#include <QTimer>
#include <QVariantMap>
#include <QVersionNumber>

#include "common/moption.h"
#include "wapper/apiwrapper.h"

namespace {

// A version text with every "." removed, as a decimal number (0 when it is none).
qlonglong dotStrippedNumber(const QString& version) {
    QString digits = version;
    digits.remove('.');
    return digits.toLongLong();
}

// Without a "_" lastIndexOf() gives -1, so mid(0) keeps the whole text.
QString localVersionCode() {
    const QString version = get_jtc_version();
    return version.mid(version.lastIndexOf('_') + 1);
}

}  // namespace

// With threshold 5 and local 5.1.0 (510), server 5.1.5 (515) is held back and 5.1.6 (516) passes.
bool UpdateDecision::IsUpdateVersion(QString server, int threshold) {
    if (server.isEmpty()) {
        m_updateAvailable = false;
        return false;
    }
    const QString local = localVersionCode();
    qDebug() << "LastVersion and CurrentVersion" << dotStrippedNumber(server) << dotStrippedNumber(local);
    const bool newer = QVersionNumber::fromString(server) > QVersionNumber::fromString(local);
    // A threshold only holds back a newer version; the dot-stripped numbers alone would rank 5.0.10
    // above 5.1.0.
    m_updateAvailable = newer && (threshold <= 0 || dotStrippedNumber(server) - dotStrippedNumber(local) > threshold);
    return m_updateAvailable;
}

bool UpdateDecision::CompareSize(QString a, QString b) {
    if (a == b) return false;
    return QVersionNumber::fromString(a) < QVersionNumber::fromString(b);
}

void UpdateDecision::onGetUpdateClientList(QJsonValue list) {
    if (list.isNull()) return;
    const QString server = list.toVariant().toMap().value("client_ver").toString();
    if (!IsUpdateVersion(server, 0)) return;
    bool open = false;
    if (MOption::instance()->option("IsCanncelUpdate", "security").toString() != "0") {
        const QString remembered = MOption::instance()->option("UpdateVersion", "security").toString();
        // A server version equal to or older than the remembered one keeps the dialog closed.
        open = CompareSize(remembered, server) && IsUpdateVersion(server, kAutomaticUpdateThreshold);
    } else {
        open = IsUpdateVersion(server, kAutomaticUpdateThreshold);
    }
    if (open) QTimer::singleShot(kUpdateDialogDelayMs, this, &UpdateDecision::dialogWanted);
}

void UpdateDecision::onHandUpdateClient() {
    m_recordCancel = false;
    IsUpdateVersion(ApiWrapper::instance()->UpdateInfo().toVariant().toMap().value("client_ver").toString(), 0);
    emit dialogWanted();
}
