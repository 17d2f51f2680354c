#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// A text hardware report ("hwinfo.txt") as a diagnostic tool writes it: lines in GB18030, of which
// the first line starting with each of six prefixes gives a value.
class DxDiagReport {
public:
    static constexpr const char* kProcessor = "Processor: ";
    static constexpr const char* kMemory = "Memory: ";
    static constexpr const char* kCardName = "Card name: ";
    static constexpr const char* kDisplayMemory = "Display Memory: ";
    static constexpr const char* kDriverDate = "Driver Date/Size: ";
    static constexpr const char* kDescription = "Description: ";

    // The prefixes in the order a line is compared with them.
    static QStringList prefixes();

    // Values by prefix, only for the prefixes found. Each line is trimmed and matched against at
    // most one prefix still wanted; its value is the line without every occurrence of the prefix.
    static QHash<QString, QString> parse(const QStringList& lines);
    // parse() over the lines of a GB18030 file; nothing when it does not open.
    static QHash<QString, QString> read(const QString& path);
};
