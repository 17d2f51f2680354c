/*
 * Checks whether a program file is acceptable to run, and starts programs as detached processes.
 * refusal() answers an empty string for an acceptable program and a translated reason otherwise.
 * startDetached() does not call it, so checking is a separate step for the caller.
 */
#include "common/outsideprogram.h"

#include <sys/stat.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <vector>

#include "detachedprocess.h"

namespace {

// Pointers into `texts` with the closing null pointer execve() expects.
std::vector<char*> nullTerminated(std::vector<QByteArray>& texts) {
    // The pointers lead into the byte arrays' own buffers, so `texts` must stay alive and
    // unchanged while they are used. Two texts give three pointers.
    std::vector<char*> pointers;
    for (QByteArray& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// True when group or others may write `path`, or it cannot be looked at.
bool writableByOthers(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return true;
    return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

QString text(const char* source, const QString& program) {
    return QCoreApplication::translate("OutsideProgram", source).arg(program);
}

}  // namespace

QString OutsideProgram::refusal(const QString& program) {
    if (!QDir::isAbsolutePath(program)) return text("The program %1 is not given by an absolute path.", program);
    const QFileInfo info(program);
    if (!info.exists() || !info.isFile()) return text("The program %1 does not exist.", program);
    if (!info.isExecutable()) return text("The program %1 is not executable.", program);
    // Links are resolved first, so the check falls on the real file. Its folder counts too,
    // because whoever can write there can replace the file.
    const QString real = info.canonicalFilePath();
    if (writableByOthers(real) || writableByOthers(QFileInfo(real).absolutePath())) {
        return text("The program %1 or its folder may be changed by other users.", program);
    }
    return QString();
}

bool OutsideProgram::startDetached(const QString& program, const QStringList& arguments,
                                   const QProcessEnvironment& extra) {
    const QByteArray path = QFile::encodeName(program);
    // By convention the first argument is the program's own path.
    std::vector<QByteArray> texts{path};
    for (const QString& argument : arguments) texts.push_back(argument.toLocal8Bit());
    std::vector<char*> argv = nullTerminated(texts);
    if (extra.isEmpty()) return zvcrash::startDetachedProcess(path.constData(), argv.data());

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // An entry in `extra` replaces a system variable of the same name; the others are passed on.
    environment.insert(extra);
    std::vector<QByteArray> variables;
    for (const QString& entry : environment.toStringList()) variables.push_back(entry.toLocal8Bit());
    std::vector<char*> envp = nullTerminated(variables);
    return zvcrash::startDetachedProcess(path.constData(), argv.data(), envp.data());
}
