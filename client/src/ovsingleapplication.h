#pragma once

#include <QApplication>
#include <QLockFile>
#include <QString>
#include <memory>

class QLocalServer;

// The client's application object, one instance per user: the first start holds a lock file and
// listens on a local socket, both in the user's runtime folder; a later start finds the lock taken
// and can send the running instance a text. The lock of an instance that died is taken over.
class OvSingleApplication : public QApplication {
    Q_OBJECT
public:
    // `appId` names the lock and the socket; they lie in `folder`, by default the runtime folder.
    OvSingleApplication(int& argc, char** argv, const QString& appId = QStringLiteral("OrvaneClient"),
                        const QString& folder = QString());
    ~OvSingleApplication() override;

    // True when another instance holds the lock.
    bool isRunning() const { return m_running; }
    // Sends `text` to the running instance; false when it did not take it within `timeoutMs`.
    bool sendMessage(const QString& text, int timeoutMs);

    QString lockPath() const;
    QString serverName() const;

signals:
    void messageReceived(const QString& text);

private:
    void listen();
    void readConnection();

    const QString m_folder;
    const QString m_appId;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    bool m_running = false;
};
