// The text form of class notes: writing blocks and reading a note text back into blocks.
#include <QtTest>

#include "room/toolbar/notetext.h"

using Blocks = QList<NoteText::Block>;
// Declaring the element type is enough for QList<Block> as well, because Qt registers lists of a
// known metatype itself; the Blocks columns below depend on that.
Q_DECLARE_METATYPE(NoteText::Block)

namespace QTest {
// QCOMPARE on two lists prints the first differing element through this, so a failure shows text
// and address. The caller frees the returned buffer with delete[], so it must be newly allocated,
// as the QString overload does.
template <>
char* toString(const NoteText::Block& block) {
    // The two-argument arg() fills both places in one pass, so a "%2" inside a block's text is not
    // replaced.
    return QTest::toString(QString("(%1, %2)").arg(block.text, block.address));
}
}  // namespace QTest

class NoteTextTest : public QObject {
    Q_OBJECT
private slots:
    void twoBlocksAreWrittenInOrder() {
        const QString text = NoteText::write({{"a", "A1"}, {"", "A2"}});
        // An empty text still writes its "[txt][txt]" part, which keeps texts and addresses in
        // step: two blocks give four parts and three separators.
        QCOMPARE(text, QString("[txt]a[txt]---OV_NOTE---[url]A1[url]---OV_NOTE---[txt][txt]---OV_NOTE---[url]A2[url]"));
        QCOMPARE(NoteText::read(text), (Blocks{{"a", "A1"}, {"", "A2"}}));
    }

    void readingKeepsPairs_data() {
        QTest::addColumn<QString>("noteText");
        QTest::addColumn<Blocks>("blocks");
        QTest::newRow("one block") << "[txt]x[txt]---OV_NOTE---[url]A[url]" << Blocks{{"x", "A"}};
        QTest::newRow("empty text") << "" << Blocks{};
        QTest::newRow("text without address") << "[txt]x[txt]" << Blocks{};
        // Parts pair up by position: junk and A are dropped together, then y meets B. Seeking the
        // next valid text instead would risk joining A to y.
        QTest::newRow("junk pair skipped, never re-aligned")
            << "junk---OV_NOTE---[url]A[url]---OV_NOTE---[txt]y[txt]---OV_NOTE---[url]B[url]" << Blocks{{"y", "B"}};
        QTest::newRow("bare marks") << "[txt]---OV_NOTE---[url]" << Blocks{{"", ""}};
        QTest::newRow("marks are case-sensitive") << "[TXT]x[TXT]---OV_NOTE---[url]A[url]" << Blocks{};
        QTest::newRow("odd part count") << "[txt]x[txt]---OV_NOTE---[url]A[url]---OV_NOTE---[txt]y[txt]"
                                        << Blocks{{"x", "A"}};
        // Five separators make six empty parts, thus three pairs without marks.
        QTest::newRow("only separators") << QString("---OV_NOTE---").repeated(5) << Blocks{};
    }
    void readingKeepsPairs() {
        QFETCH(QString, noteText);
        // QTEST compares with the current row's "blocks" column, so that column needs no QFETCH.
        QTEST(NoteText::read(noteText), "blocks");
    }

    // What a block's text holds comes back as written, except the marks and the separator.
    void textsRoundTrip_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("readBack");
        QTest::newRow("line feeds") << "first\nsecond\n"
                                    << "first\nsecond\n";
        QTest::newRow("CJK") << QString::fromUtf8("三角形的面积") << QString::fromUtf8("三角形的面积");
        QTest::newRow("address mark in a text") << "see [url] here"
                                                << "see [url] here";
        QTest::newRow("text mark removed") << "a[txt]b"
                                           << "ab";
        QTest::newRow("markup as typed") << "<img src=\"x\"><a href=\"y\">z</a>"
                                         << "<img src=\"x\"><a href=\"y\">z</a>";
    }
    void textsRoundTrip() {
        QFETCH(QString, text);
        QFETCH(QString, readBack);
        const QString address = "http://127.0.0.1/files/p.jpg";
        QCOMPARE(NoteText::read(NoteText::writeBlock(text, address)), (Blocks{{readBack, address}}));
    }

    // A separator typed into a text would cut the blocks after it off; it is taken out when written.
    void separatorInATextKeepsTheLaterBlocks() {
        // Left in, the separator would make five parts: "[txt]x" with "y[txt]", A's address with
        // b's text, and B's address alone, so no pair would be valid.
        const QString text = NoteText::write({{"x---OV_NOTE---y", "A"}, {"b", "B"}});
        QCOMPARE(NoteText::read(text), (Blocks{{"xy", "A"}, {"b", "B"}}));
    }

    // A server's note of nothing but separators is read quickly and gives nothing.
    void manySeparatorsGiveNothing() {
        // About 1.3 million characters, enough for a reader with quadratic cost to overrun the
        // limit below.
        const QString text = QString("---OV_NOTE---").repeated(100000);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(NoteText::read(text).isEmpty());
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    }
};

// No application object is created, as these cases need no event loop.
QTEST_APPLESS_MAIN(NoteTextTest)
#include "tst_notetext.moc"
