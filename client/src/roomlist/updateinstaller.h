#pragma once

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QTimer>

// Hands a verified client package to the installer program the user configured ("setting.ini"
// [system] "updateInstaller"): started by absolute path without a shell, the package path as its one
// argument, waited for without blocking and at most `Timings::waitLimitMs`.
class UpdateInstaller : public QObject {
    Q_OBJECT
public:
    struct Timings {
        // An installer that has not ended after this long is killed and counts as failed.
        int waitLimitMs = 10 * 60 * 1000;
    };
    static constexpr const char* kGroup = "system";
    static constexpr const char* kKey = "updateInstaller";

    explicit UpdateInstaller(QObject* parent = nullptr) : UpdateInstaller(Timings(), parent) {}
    UpdateInstaller(const Timings& timings, QObject* parent);
    ~UpdateInstaller() override;

    // The installer the settings name; empty when none is configured.
    static QString configuredProgram();
    // Why `program` may not be started: not absolute, missing, not an executable file, or writable
    // by group or others (itself or its folder). Empty when it may.
    static QString refusal(const QString& program);

    bool isRunning() const { return m_process != nullptr; }

    // Starts `program` with `package` as its one argument; the outcome comes as finished(). Returns
    // false (and emits nothing) when it is running already.
    bool start(const QString& program, const QString& package);

signals:
    // Once per start: `ok` when the installer exited normally with code 0; otherwise `reason` says why.
    void finished(bool ok, QString reason);

private:
    void conclude(bool ok, const QString& reason);

    Timings m_timings;
    QProcess* m_process = nullptr;
    QTimer m_limit;
};

static_assert(UpdateInstaller::Timings{}.waitLimitMs == 600000, "the installer gets ten minutes");
