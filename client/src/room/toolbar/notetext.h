#pragma once

#include <QList>
#include <QString>

// The text form of a class note as the web API stores it under "note_content": each block is
// "[txt]" text "[txt]" SEPARATOR "[url]" address "[url]", and the blocks are joined by SEPARATOR.
// Reading splits at every separator and takes the parts strictly in pairs, so a pair that does not
// look like a block is skipped without shifting the ones after it.
namespace NoteText {

constexpr const char* kSeparator = "---OV_NOTE---";
constexpr const char* kTextMark = "[txt]";
constexpr const char* kUrlMark = "[url]";

struct Block {
    QString text;
    QString address;
    bool operator==(const Block& other) const { return text == other.text && address == other.address; }
};

// One block. A separator inside the text or address would split the block on reading and lose every
// block after it, so it is taken out; everything else goes in as it is.
QString writeBlock(const QString& text, const QString& address);
// Blocks already written by writeBlock, joined.
QString join(const QStringList& writtenBlocks);
QString write(const QList<Block>& blocks);
// The blocks of a note text, in order.
QList<Block> read(const QString& noteText);

}  // namespace NoteText
