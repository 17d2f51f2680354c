/*
 * Tests the two steps that turn a marked message into a report line. getStrInt() reads the number
 * between two markers and replaces that part of the text; reportLine() uses such markers to build
 * the client and kind columns of messages that begin with "zv_log". The rows give exact texts,
 * spaces included, because the columns are separated by spaces alone.
 */
#include <QtTest>

#include "clienttestmain.h"
#include "zvlog/zvlog.h"
#include "zvlogtests.h"

namespace {
// Level, time and location are passed in ready-made and must come out unchanged in front of the
// columns.
const QString kOutLine = "[Critical][2024-03-05 08:09:10-7]";
const QString kLocation = "[F][647][void X::f()]";
}  // namespace

class TestReportLine : public QObject {
    Q_OBJECT
private slots:
    void getStrInt_data();
    void getStrInt();
    void reportLine_data();
    void reportLine();
};

void TestReportLine::getStrInt_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("marker");
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("result");
    // Without a marker the result is 0 and the text is left alone, so 0 alone does not tell
    // whether a number was found.
    QTest::newRow("absent") << "a b"
                            << "$$"
                            << "n:%1" << 0 << "a b";
    QTest::newRow("pair") << "a $$12$$ b"
                          << "$$"
                          << "n:%1" << 12 << "a n:12 b";
    // Markers and number vanish, but the spaces on both sides stay, which leaves two in a row.
    QTest::newRow("empty format") << "a $$12$$ b"
                                  << "$$"
                                  << "" << 12 << "a  b";
    // A lone marker still yields the number after it, but only the marker is replaced: "count:7"
    // is put before the remaining 7.
    QTest::newRow("once") << "a @@7"
                          << "@@"
                          << "count:%1" << 7 << "a count:77";  // the number after a lone marker stays
    // The replaced part reaches from the first marker to the last one, so the "y" between them
    // disappears as well, while the number comes from right after the first.
    QTest::newRow("three times") << "x@@4@@y@@z"
                                 << "@@"
                                 << "c%1" << 4 << "xc4z";
    // Text that is not a number counts as 0, and the marked part is replaced all the same.
    QTest::newRow("not a number") << "x$$ab$$y"
                                  << "$$"
                                  << "n%1" << 0 << "xn0y";
    QTest::newRow("negative") << "$$-2$$"
                              << "$$"
                              << "" << -2 << "";
}

void TestReportLine::getStrInt() {
    QFETCH(QString, text);
    QFETCH(QString, marker);
    QFETCH(QString, format);
    QFETCH(int, number);
    QFETCH(QString, result);
    // The text is changed in place, so the call has to come before the comparison with the
    // expected result.
    QCOMPARE(ZvLog::instance()->getStrInt(text, marker, format), number);
    QCOMPARE(text, result);
}

void TestReportLine::reportLine_data() {
    QTest::addColumn<QString>("msg");
    QTest::addColumn<QString>("columns");
    // Without "zv_log" at the start the message is not a report: markers and backslashes stay as
    // written.
    QTest::newRow("plain text unchanged") << R"(a\nb $$1$$ c\d)"
                                          << R"(a\nb $$1$$ c\d)";
    // Client 3 without a count gives zv_client and zv_error. Three spaces follow each column; the
    // fourth before the quote is the message's own, left where the marker stood.
    QTest::newRow("web api error") << "zv_log $$3$$ \"Host not found\""
                                   << "zv_client   zv_error    \"Host not found\"";
    QTest::newRow("signal reconnect") << "zv_log $$1$$ @@2@@ lost"
                                      << "signal_client   signal_reconnect    count:2 lost";
    // A count below one makes this zv_error, although the same client with count 3 in the next row
    // gives media_reconnect.
    QTest::newRow("count below one wins") << "zv_log $$2$$ @@0@@ lost"
                                          << "media_client   zv_error    count:0 lost";
    QTest::newRow("media reconnect") << "zv_log $$2$$ @@3@@"
                                     << "media_client   media_reconnect    count:3";
    // The upload marker "$#$" and the download marker "#$#" in the next row mirror each other, so
    // they must not be mixed up.
    QTest::newRow("upload speed") << "zv_log $#$120$#$"
                                  << "zv_client   zv_error   upload speed:120KB/s";
    QTest::newRow("download speed") << "zv_log #$#64#$#"
                                    << "zv_client   zv_error   download speed:64KB/s";
    // With a count but an unknown client both columns are empty and only their spaces remain:
    // three, three and the message's own, seven in all.
    QTest::newRow("unknown client") << "zv_log $$7$$ @@1@@ x"
                                    << "       count:1 x";
    // Client 0 keeps the zv_client name, but a count of 1 leaves its kind column empty.
    QTest::newRow("client zero") << "zv_log $$0$$ @@1@@"
                                 << "zv_client       count:1";
    // The backslash and "n" are dropped as a pair, an escaped quote becomes a plain one and the
    // last lone backslash goes.
    QTest::newRow("backslashes") << R"(zv_log a\nb\"c\)"
                                 << R"(zv_client   zv_error   ab"c)";
}

void TestReportLine::reportLine() {
    QFETCH(QString, msg);
    QFETCH(QString, columns);
    QCOMPARE(ZvLog::instance()->reportLine(kOutLine, kLocation, msg), kOutLine + kLocation + columns + "\r\n");
}

int runReportLineTests(int argc, char** argv) {
    TestReportLine tests;
    return execTestsThenEndSdks(&tests, argc, argv);
}

#include "tst_reportline.moc"
