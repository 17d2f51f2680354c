#include "common/outsideprogram.h"

#include <QByteArray>
#include <QFile>
#include <vector>

#include "detachedprocess.h"

bool OutsideProgram::startDetached(const QString& program, const QStringList& arguments) {
    const QByteArray path = QFile::encodeName(program);
    std::vector<QByteArray> texts{path};
    for (const QString& argument : arguments) texts.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    return zvcrash::startDetachedProcess(path.constData(), argv.data());
}
