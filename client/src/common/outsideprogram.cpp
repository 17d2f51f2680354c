#include "common/outsideprogram.h"

#include <QByteArray>
#include <QFile>
#include <vector>

#include "detachedprocess.h"

namespace {

// Pointers into `texts` with the closing null pointer execve() expects.
std::vector<char*> nullTerminated(std::vector<QByteArray>& texts) {
    std::vector<char*> pointers;
    for (QByteArray& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

bool OutsideProgram::startDetached(const QString& program, const QStringList& arguments,
                                   const QProcessEnvironment& extra) {
    const QByteArray path = QFile::encodeName(program);
    std::vector<QByteArray> texts{path};
    for (const QString& argument : arguments) texts.push_back(argument.toLocal8Bit());
    std::vector<char*> argv = nullTerminated(texts);
    if (extra.isEmpty()) return zvcrash::startDetachedProcess(path.constData(), argv.data());

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(extra);
    std::vector<QByteArray> variables;
    for (const QString& entry : environment.toStringList()) variables.push_back(entry.toLocal8Bit());
    std::vector<char*> envp = nullTerminated(variables);
    return zvcrash::startDetachedProcess(path.constData(), argv.data(), envp.data());
}
