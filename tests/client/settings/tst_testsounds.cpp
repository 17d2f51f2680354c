// The speaker test's sounds shipped in "config/" beside the program, in the engine's raw playout
// format (signed 16-bit little-endian PCM, 44100 Hz, two channels, no header).
#include <QFile>
#include <QtEndian>
#include <QtTest>
#include <cstdlib>

#include "clienttestmain.h"
#include "settingstests.h"

namespace {

const int kBytesPerFrame = 4;  // two channels of 16 bits
const int kSampleRate = 44100;

QByteArray shipped(const char* name) {
    QFile file(QString(ZV_CLIENT_CONFIG_DIR) + "/" + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int peakOf(const QByteArray& pcm) {
    int peak = 0;
    for (int i = 0; i + 1 < pcm.size(); i += 2) {
        peak = qMax(peak, std::abs(int(qFromLittleEndian<qint16>(pcm.constData() + i))));
    }
    return peak;
}

}  // namespace

class TestTestSounds : public QObject {
    Q_OBJECT
private slots:
    void toneIsAShortAudibleSound();
    void muteIsSilenceOfTheSameLength();
};

void TestTestSounds::toneIsAShortAudibleSound() {
    const QByteArray tone = shipped("sound.raw");
    QCOMPARE(tone.size() % kBytesPerFrame, 0);
    const double seconds = double(tone.size()) / kBytesPerFrame / kSampleRate;
    QVERIFY2(seconds >= 0.5 && seconds <= 3.0, qPrintable(QString::number(seconds)));
    QVERIFY(peakOf(tone) > 1000);
    QVERIFY(peakOf(tone) < 32767);  // no clipping
    // Both channels carry the same tone.
    for (int i = 0; i < tone.size(); i += kBytesPerFrame) {
        QCOMPARE(qFromLittleEndian<qint16>(tone.constData() + i), qFromLittleEndian<qint16>(tone.constData() + i + 2));
    }
}

void TestTestSounds::muteIsSilenceOfTheSameLength() {
    const QByteArray mute = shipped("mute.raw");
    QCOMPARE(mute.size(), shipped("sound.raw").size());
    QCOMPARE(mute, QByteArray(mute.size(), '\0'));
}

int runTestSoundTests(int argc, char** argv) {
    TestTestSounds test;
    return execTestsThenEndSdks(&test, argc, argv);
}

#include "tst_testsounds.moc"
