#pragma once

// The client log of a web test program as a run writes it: a temporary application folder and
// configuration home, the client log installed in it, and every message passed both to the client's
// handler and to Qt Test's, with the critical lines kept for the tests to count.

#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>
#include <memory>

#include "clienttestmain.h"

class ClientLogCapture {
public:
    // Before the application object: the temporary configuration home.
    ClientLogCapture();
    ~ClientLogCapture();
    ClientLogCapture(const ClientLogCapture&) = delete;
    ClientLogCapture& operator=(const ClientLogCapture&) = delete;

    // After the application object: the application folder and the client log. False when the
    // temporary folders could not be made.
    bool install();
    // Puts the recording handler in front of Qt Test's (call in initTestCase, after QTest set its own).
    void startRecording();
    void stopRecording();

    // The messages of one level as they were issued (before the client log's redaction).
    QStringList lines(QtMsgType type) const;
    QStringList criticalLines() const { return lines(QtCriticalMsg); }
    void clearLines();
    // Everything written to the main log file so far.
    QString mainLog() const;

private:
    QTemporaryDir m_configHome;
    QTemporaryDir m_applicationFolder;
    // The library's parts and the client's services, unless the program owns them already
    // (clienttestmain.h).
    std::unique_ptr<ProgramOwners> m_owners;
};
