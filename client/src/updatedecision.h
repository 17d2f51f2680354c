#pragma once

#include <QJsonValue>
#include <QObject>
#include <QString>

// Whether the server's latest client version calls for the update dialog: the automatic check after
// the log-in (a large enough step, and the user's "do not remind me" for that version) and the
// user's own check. Versions are ordered as version numbers; the part after the local version's last
// "_" is compared.
class UpdateDecision : public QObject {
    Q_OBJECT
public:
    // The automatic update dialog opens this much after the latest-version reply.
    static constexpr int kUpdateDialogDelayMs = 500;
    // The automatic update dialog needs the server's dot-stripped version number to exceed the local
    // one by more than this.
    static constexpr int kAutomaticUpdateThreshold = 5;

    using QObject::QObject;

    bool IsUpdateVersion(QString server, int threshold);
    bool CompareSize(QString a, QString b);
    bool updateAvailable() const { return m_updateAvailable; }
    bool recordsUpdateCancel() const { return m_recordCancel; }

    // The latest-version reply after the log-in: the dialog is wanted a moment later when it decides so.
    void onGetUpdateClientList(QJsonValue list);
    // The user asked: the dialog is wanted at once, without "do not remind me".
    void onHandUpdateClient();

signals:
    void dialogWanted();

private:
    bool m_updateAvailable = true;
    bool m_recordCancel = true;
};
