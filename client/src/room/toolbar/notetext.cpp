/*
 * Turns note blocks into one string and back. A block becomes two fields, text then address, each
 * wrapped in its own mark, and a separator joins all fields, so read() takes them in pairs.
 */
#include "room/toolbar/notetext.h"

#include <QStringList>

namespace NoteText {

namespace {

// A separator inside a field would shift the pairing of the fields after it.
QString withoutSeparator(QString part) { return part.remove(QLatin1String(kSeparator)); }

bool enclosedIn(const QString& part, const char* mark) {
    return part.startsWith(QLatin1String(mark)) && part.endsWith(QLatin1String(mark));
}

}  // namespace

QString writeBlock(const QString& text, const QString& address) {
    const QString mark = QLatin1String(kTextMark);
    const QString url = QLatin1String(kUrlMark);
    return mark + withoutSeparator(text) + mark + QLatin1String(kSeparator) + url + withoutSeparator(address) + url;
}

QString join(const QStringList& writtenBlocks) { return writtenBlocks.join(QLatin1String(kSeparator)); }

QString write(const QList<Block>& blocks) {
    QStringList written;
    for (const Block& block : blocks) written << writeBlock(block.text, block.address);
    return join(written);
}

QList<Block> read(const QString& noteText) {
    // Empty parts are kept, since dropping one would shift the pairs.
    const QStringList parts = noteText.split(QLatin1String(kSeparator), Qt::KeepEmptyParts);
    QList<Block> blocks;
    for (int i = 0; i < parts.size(); i += 2) {
        const QString& text = parts.at(i);
        const QString address = i + 1 < parts.size() ? parts.at(i + 1) : QString();
        // A pair lacking its marks is skipped and reading goes on with the next.
        if (!enclosedIn(text, kTextMark) || !enclosedIn(address, kUrlMark)) continue;
        blocks.append(
            {QString(text).remove(QLatin1String(kTextMark)), QString(address).remove(QLatin1String(kUrlMark))});
    }
    return blocks;
}

}  // namespace NoteText
