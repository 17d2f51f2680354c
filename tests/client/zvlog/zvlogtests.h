#pragma once

#include <QDateTime>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "clienttestmain.h"

// Each test class of this program, run by main() one after the other.
int runLogRedactorTests(int argc, char** argv);
int runReportLineTests(int argc, char** argv);
int runLogRepeatFilterTests(int argc, char** argv);
int runLogCleanUpTests(int argc, char** argv);
int runZvLogTests(int argc, char** argv);
int runActionLogTests(int argc, char** argv);

// Run in a child process of the test program: argv[1] is "--child", argv[2] the mode ("fatal" or
// "actionlog"), then the mode's arguments.
int runFatalChild(int argc, char** argv);
int runActionLogChild(int argc, char** argv);

// The file where the reporter stand-in (in the test application folder as "ZvLogReport") records its
// starts.
QString reporterRecordPath();

// The whole text of a file; empty when it cannot be read.
QString readText(const QString& path);
// Creates an empty file (or empties it).
bool touch(const QString& path);
// Noon of a day `daysAgo` calendar days before today, so a test running at midnight still counts right.
QDateTime noonDaysAgo(int daysAgo);
// The lines of the reporter record.
QStringList reporterStarts();
// Runs this program as a child in `mode` with `arguments`; returns its standard error.
QByteArray runChildProcess(const QString& mode, const QStringList& arguments,
                           const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
