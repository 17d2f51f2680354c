#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// The one way the client starts an outside program (the log reporter, later the recorder, the
// uploader, the system's "open" command): by absolute path with an argument list, no shell, detached
// so that it outlives the client, with the client's environment. Secrets go by environment or
// standard input, never in the arguments. The crash handler uses the same starter directly, since it
// runs where no Qt call is safe.
class OutsideProgram {
public:
    // Returns whether the program was executed; a relative path or a missing program gives false.
    // `extra` adds variables to (or replaces them in) the client's environment.
    static bool startDetached(const QString& program, const QStringList& arguments = QStringList(),
                              const QProcessEnvironment& extra = QProcessEnvironment());
    // Why a program named by a setting may not be started: not absolute, missing, not an executable
    // file, or writable by group or others (itself or its folder). Empty when it may.
    static QString refusal(const QString& program);

private:
    OutsideProgram() = delete;
};
