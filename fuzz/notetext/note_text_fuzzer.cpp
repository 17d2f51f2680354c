// Random note texts through the client's note text reader: no block is made up (at most one per pair
// of parts), and blocks with neither marks nor separators in them (removing the marks in one pass can
// join a new mark or separator) write to a text that reads back to the same blocks.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "room/toolbar/notetext.h"

#define NOTE_CHECK(condition)                                                                  \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const QList<NoteText::Block> blocks = NoteText::read(text);
    const int parts = text.count(QLatin1String(NoteText::kSeparator)) + 1;
    NOTE_CHECK(blocks.size() <= (parts + 1) / 2);
    bool markFree = true;
    for (const NoteText::Block& block : blocks) {
        if (block.text.contains(QLatin1String(NoteText::kTextMark)) ||
            block.address.contains(QLatin1String(NoteText::kUrlMark)) ||
            block.text.contains(QLatin1String(NoteText::kSeparator)) ||
            block.address.contains(QLatin1String(NoteText::kSeparator))) {
            markFree = false;
            continue;
        }
        NOTE_CHECK(NoteText::read(NoteText::writeBlock(block.text, block.address)) == QList<NoteText::Block>{block});
    }
    if (markFree) NOTE_CHECK(NoteText::read(NoteText::write(blocks)) == blocks);
    return 0;
}
