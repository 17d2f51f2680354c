// The core the three device pages share, offscreen over device lists the test gives: filling puts
// the lists and their stored choices into the page's lists (quietly or not) and enables the tests
// that have a device; the tests' buttons swap, and before the lists are in nothing else happens.
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QtTest>

#include "clienttestmain.h"
#include "devicelists.h"
#include "settings/devicepagecore.h"
#include "settings/devicesettings.h"

class DevicePageCoreTest : public QObject {
    Q_OBJECT
private slots:
    void init() { QFile::remove(DeviceSettings::defaultPath()); }
    void fillPutsListsAndChoices_data();
    void fillPutsListsAndChoices();
    void testButtonsSwapBeforeTheListsAreIn();
};

void DevicePageCoreTest::fillPutsListsAndChoices_data() {
    QTest::addColumn<QStringList>("cameras");
    QTest::addColumn<QStringList>("mics");
    QTest::addColumn<QStringList>("speakers");
    QTest::addColumn<bool>("quietly");
    // The lists' own changes reach the page (a loud fill) or not (a quiet one).
    QTest::addColumn<bool>("heard");
    const QStringList cameras{"cam-a", "cam-b"}, mics{"mic-a"}, speakers{"spk-a", "spk-b"};
    QTest::newRow("every list, heard") << cameras << mics << speakers << false << true;
    QTest::newRow("every list, quietly") << cameras << mics << speakers << true << false;
    QTest::newRow("no cameras, heard") << QStringList() << mics << speakers << false << true;
    QTest::newRow("nothing at all") << QStringList() << QStringList() << QStringList() << false << false;
}

void DevicePageCoreTest::fillPutsListsAndChoices() {
    QFETCH(QStringList, cameras);
    QFETCH(QStringList, mics);
    QFETCH(QStringList, speakers);
    QFETCH(bool, quietly);
    QFETCH(bool, heard);
    QWidget page;
    DevicePageCore core(&page);
    QComboBox face(&page), board(&page), mic(&page), speaker(&page);
    QPushButton micStart(&page), micStop(&page), speakerStart(&page), speakerStop(&page);
    core.lists = {&face, &board, &mic, &speaker};
    core.micButtons = {&micStart, &micStop};
    core.speakerButtons = {&speakerStart, &speakerStop};
    QSet<QComboBox*> changed;
    for (QComboBox* list : {&face, &board, &mic, &speaker})
        connect(list, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                [&changed, list] { changed.insert(list); });

    core.fill(settingsOver(cameras, mics, speakers), quietly);

    QVERIFY(core.isFilled());
    // Heard: every list that got items told so.
    QCOMPARE(changed.contains(&face), heard && !cameras.isEmpty());
    QCOMPARE(changed.contains(&mic), heard && !mics.isEmpty());
    QCOMPARE(changed.contains(&speaker), heard && !speakers.isEmpty());
    QCOMPARE(face.count(), cameras.size());
    QCOMPARE(board.count(), cameras.size());
    QCOMPARE(mic.count(), mics.size());
    QCOMPARE(speaker.count(), speakers.size());
    // The stored choices (the rule's picks without a file) are current.
    QCOMPARE(face.currentIndex(), cameras.isEmpty() ? -1 : core.devices()->getFaceCamera(true));
    QCOMPARE(board.currentIndex(), cameras.isEmpty() ? -1 : core.devices()->getMainCamera(true));
    QCOMPARE(mic.currentIndex(), mics.isEmpty() ? -1 : core.devices()->getMic(true));
    QCOMPARE(speaker.currentIndex(), speakers.isEmpty() ? -1 : core.devices()->getSpeaker(true));
    QCOMPARE(micStart.isEnabled(), !mics.isEmpty());
    QCOMPARE(speakerStart.isEnabled(), !speakers.isEmpty());
    // A quiet fill leaves the lists' signals as they were.
    QVERIFY(!face.signalsBlocked() && !mic.signalsBlocked() && !speaker.signalsBlocked());
}

void DevicePageCoreTest::testButtonsSwapBeforeTheListsAreIn() {
    QWidget page;
    DevicePageCore core(&page);
    QPushButton micStart(&page), micStop(&page), speakerStart(&page), speakerStop(&page);
    core.micButtons = {&micStart, &micStop};
    core.speakerButtons = {&speakerStart, &speakerStop};
    micStop.hide();
    speakerStop.hide();

    core.startMicTest();
    core.startSpeakerTest();
    QVERIFY(micStart.isHidden() && !micStop.isHidden());
    QVERIFY(speakerStart.isHidden() && !speakerStop.isHidden());
    QVERIFY(!core.isFilled());

    core.stopRunningTests();
    QVERIFY(!micStart.isHidden() && micStop.isHidden());
    QVERIFY(!speakerStart.isHidden() && speakerStop.isHidden());
    // A page without test buttons: the calls do nothing.
    DevicePageCore bare(&page);
    bare.startMicTest();
    bare.stopRunningTests();
    QVERIFY(!bare.isFilled());
}

ZV_QTEST_MAIN(DevicePageCoreTest)
#include "tst_devicepagecore.moc"
