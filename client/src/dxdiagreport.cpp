/*
 * Turns a report file into a table of values keyed by prefix. read() decodes the file into lines
 * and parse() matches them, dropping a prefix from the wanted list once it is found, so later
 * lines with it are ignored and the scan ends when nothing is wanted.
 */
#include "dxdiagreport.h"

#include <QFile>
#include <QTextCodec>
#include <QTextStream>

namespace {

const char kReportEncoding[] = "GB18030";

}  // namespace

QStringList DxDiagReport::prefixes() {
    return {kProcessor, kMemory, kCardName, kDisplayMemory, kDriverDate, kDescription};
}

QHash<QString, QString> DxDiagReport::parse(const QStringList& lines) {
    QStringList wanted = prefixes();
    QHash<QString, QString> values;
    for (const QString& rawLine : lines) {
        if (wanted.isEmpty()) break;
        // Trimming also takes the closing blank from a line without a value: "Memory: " becomes
        // "Memory:", matches no prefix and leaves that key out of the result.
        const QString line = rawLine.trimmed();
        for (int i = 0; i < wanted.size(); ++i) {
            if (!line.startsWith(wanted[i])) continue;
            values.insert(wanted[i], QString(line).remove(wanted[i]));
            wanted.removeAt(i);
            break;
        }
    }
    return values;
}

QHash<QString, QString> DxDiagReport::read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    QTextStream stream(&file);
    if (QTextCodec* codec = QTextCodec::codecForName(kReportEncoding)) {
        stream.setCodec(codec);
    } else {
        qWarning("hardware report: no %s codec, reading %s as UTF-8", kReportEncoding, qPrintable(path));
        stream.setCodec("UTF-8");
    }
    QStringList lines;
    QString line;
    while (stream.readLineInto(&line)) lines << line;
    return parse(lines);
}
