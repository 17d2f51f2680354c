/*
 * Feeds LogRepeatFilter with messages and made-up times in milliseconds, so minutes of logging are
 * tested without waiting. admit() says whether a message is to be written and may hand back a
 * count of suppressed repeats; takeQuiet() returns the counts of messages that have stopped.
 */
#include <QtTest>

#include "clienttestmain.h"
#include "zvlog/logrepeatfilter.h"
#include "zvlogtests.h"

class TestLogRepeatFilter : public QObject {
    Q_OBJECT
private slots:
    void repeatsAreCountedNotWritten();
    void countIsWrittenEveryFewMinutesWhileItGoesOn();
    void forgottenMessagesAreWrittenAgain();
};

namespace {
const qint64 kQuiet = LogRepeatFilter::kQuietMs;
const qint64 kSummary = LogRepeatFilter::kSummaryMs;
}  // namespace

void TestLogRepeatFilter::repeatsAreCountedNotWritten() {
    static_assert(LogRepeatFilter::kQuietMs == 10000, "a message ten seconds quiet has stopped");
    static_assert(LogRepeatFilter::kSummaryMs == 300000, "a message going on is counted every five minutes");
    LogRepeatFilter filter;
    QString count;
    QVERIFY(filter.admit("[Warning]device ID has not been set", 1000, &count));
    // Seen only once, so it must not produce a count later on.
    QVERIFY(filter.admit("[Debug]other", 1000, &count));
    for (int i = 1; i <= 240; ++i)
        QVERIFY(!filter.admit("[Warning]device ID has not been set", 1000 + i * 250, &count));
    QVERIFY(count.isEmpty());
    // Still going on: nothing yet; the other message, once, has nothing to count.
    QVERIFY(filter.takeQuiet(1000 + 240 * 250 + kQuiet - 1).filter("device").isEmpty());
    // The last repeat came at 1000 + 240 * 250 = 61000. One millisecond short of the quiet time
    // nothing is returned; at 71000 the count is. Its 60 s run from the first message to the last
    // repeat, without the quiet time.
    const QStringList quiet = filter.takeQuiet(1000 + 240 * 250 + kQuiet);
    QCOMPARE(quiet, QStringList{"repeated 240 more times in 60 s: [Warning]device ID has not been set"});
    // Forgotten once quiet: the next one is written again.
    QVERIFY(filter.admit("[Warning]device ID has not been set", 200000, &count));
    // Long messages that differ only after their first characters are two messages.
    const QString head(LogRepeatFilter::kRememberedChars + 50, 'a');
    QVERIFY(filter.admit(head + "one", 200000, &count));
    QVERIFY(filter.admit(head + "two", 200000, &count));
    QVERIFY(!filter.admit(head + "two", 200001, &count));
}

void TestLogRepeatFilter::countIsWrittenEveryFewMinutesWhileItGoesOn() {
    LogRepeatFilter filter;
    QString count;
    QVERIFY(filter.admit("x", 0, &count));
    qint64 now = 0;
    int counts = 0;
    // Twice a second for eleven minutes.
    while (now < 11 * 60 * 1000) {
        now += 500;
        count.clear();
        // The call that hands back a count still refuses the message, so the count stands in for
        // the line.
        QVERIFY(!filter.admit("x", now, &count));
        if (!count.isEmpty()) {
            ++counts;
            // A repeat every 500 ms gives 300000 / 500 = 600 repeats in 300 s. The count starts
            // again after each summary, otherwise the second would say 1200.
            QCOMPARE(count, QString("repeated %1 more times in %2 s: x").arg(kSummary / 500).arg(kSummary / 1000));
        }
    }
    // Summaries fall at 300000 and 600000; the next would be due at 900000, past the end at
    // 660000.
    QCOMPARE(counts, 2);
}

void TestLogRepeatFilter::forgottenMessagesAreWrittenAgain() {
    LogRepeatFilter filter;
    // More distinct messages than remembered: the once-seen ones are forgotten, a repeating one kept.
    QVERIFY(filter.admit("repeating", 0, nullptr));
    // One repeat is enough to set this message apart from those seen once when room is needed.
    QVERIFY(!filter.admit("repeating", 1, nullptr));
    for (int i = 0; i < LogRepeatFilter::kMaxRemembered + 10; ++i)
        QVERIFY(filter.admit(QString::number(i), 2, nullptr));
    QVERIFY(!filter.admit("repeating", 3, nullptr));
    // Admitted although it was seen two milliseconds earlier: the flood of other messages has
    // pushed it out.
    QVERIFY(filter.admit("0", 4, nullptr));
}

int runLogRepeatFilterTests(int argc, char** argv) {
    TestLogRepeatFilter tests;
    return execTestsThenEndSdks(&tests, argc, argv);
}

#include "tst_logrepeatfilter.moc"
