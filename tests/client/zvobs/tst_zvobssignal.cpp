// The relay of the capture engine's callbacks, fed from a thread of its own as the engine does.
#include <QSignalSpy>
#include <QtTest>
#include <cstdio>
#include <thread>

#include "clienttestmain.h"
#include "zvobs/zvobssignal.h"

namespace {

constexpr int kDeliveryLimitMs = 30000;

struct AudioCall {
    int values[5] = {};
    const void* samples = nullptr;
    const audio_data* audio = nullptr;
    QString name;
    int calls = 0;
};

void recordAudio(int a, int b, int c, int d, int e, const void* samples, const audio_data* audio, const char* name,
                 void* user) {
    auto* call = static_cast<AudioCall*>(user);
    const int values[] = {a, b, c, d, e};
    std::copy(std::begin(values), std::end(values), call->values);
    call->samples = samples;
    call->audio = audio;
    call->name = QString::fromUtf8(name);
    ++call->calls;
}

}  // namespace

class TestZvObsSignal : public QObject {
    Q_OBJECT

private slots:
    // The engine reuses its text buffer as soon as the call returns: every receiver still gets the
    // text it was called with, in the order of the calls.
    void textsArriveAsSentAndInOrderFromAnotherThread() {
        ZvObsSignal relay;
        QSignalSpy progress(&relay, &ZvObsSignal::signalPlayCallback);
        QSignalSpy boxes(&relay, &ZvObsSignal::sliderPosChanged);
        QSignalSpy results(&relay, &ZvObsSignal::recorderResult);
        constexpr int kCalls = 200;
        std::thread engine([&relay] {
            char name[32];
            for (int i = 0; i < kCalls; ++i) {
                std::snprintf(name, sizeof name, "clip-%03d", i);
                relay.postPlayCallback(i, kCalls, name);
                relay.postSliderPos(name, i, i + 1, 320, 180);
                std::snprintf(name, sizeof name, "overwritten");
            }
            relay.postRecorderResult(3, 7);
        });
        engine.join();

        QTRY_COMPARE_WITH_TIMEOUT(results.size(), 1, kDeliveryLimitMs);
        QCOMPARE(progress.size(), kCalls);
        QCOMPARE(boxes.size(), kCalls);
        for (int i = 0; i < kCalls; ++i) {
            const QString expected = QString::asprintf("clip-%03d", i);
            QCOMPARE(progress.at(i), (QVariantList{i, kCalls, expected}));
            QCOMPARE(boxes.at(i), (QVariantList{expected, i, i + 1, 320, 180}));
        }
        QCOMPARE(results.first(), (QVariantList{3, 7}));
    }

    // While the GUI thread is busy the engine's frames wait up to the bound; older ones are dropped and
    // counted, and the newest arrive in order. Once the GUI thread has caught up, frames pass again.
    void audioFramesBeyondTheBoundAreDroppedAndCounted() {
        ZvObsSignal::Limits limits;
        limits.audioFrames = 8;
        ZvObsSignal relay(limits);
        QSignalSpy frames(&relay, &ZvObsSignal::audioFrameCallback);
        constexpr int kFrames = 100;
        auto post = [&relay](int index) {
            const QByteArray samples(16, static_cast<char>(index));
            relay.postAudioFrame(44100, 2, 4, 1, samples.constData(), samples.size());
        };
        // This thread runs no events until the engine's thread has posted every frame.
        std::thread engine([&post] {
            for (int i = 0; i < kFrames; ++i) post(i);
        });
        engine.join();

        QTRY_COMPARE_WITH_TIMEOUT(frames.size(), limits.audioFrames, kDeliveryLimitMs);
        QCOMPARE(relay.droppedAudioFrames(), std::uint64_t(kFrames - limits.audioFrames));
        for (int i = 0; i < limits.audioFrames; ++i) {
            const int index = kFrames - limits.audioFrames + i;
            QCOMPARE(frames.at(i), (QVariantList{44100, 2, 4, 1, QByteArray(16, static_cast<char>(index))}));
        }

        std::thread later([&post] { post(kFrames); });
        later.join();
        QTRY_COMPARE_WITH_TIMEOUT(frames.size(), limits.audioFrames + 1, kDeliveryLimitMs);
        QCOMPARE(frames.last().last().toByteArray(), QByteArray(16, static_cast<char>(kFrames)));
        QCOMPARE(relay.droppedAudioFrames(), std::uint64_t(kFrames - limits.audioFrames));
    }

    void setAudioDataCallsTheStoredHandlerWithItsUserPointer() {
        ZvObsSignal* relay = ZvObsSignal::instance();
        QCOMPARE(ZvObsSignal::instance(), relay);
        const char samples[4] = {};
        relay->setAudioData(1, 2, 3, 4, 5, samples, nullptr, "nobody");  // no handler yet: nothing happens

        AudioCall call;
        relay->setAudioCallback(&recordAudio, &call);
        auto* audio = reinterpret_cast<const audio_data*>(&call);
        relay->setAudioData(1, 2, 3, 4, 5, samples, audio, "mic");
        QCOMPARE(call.calls, 1);
        QCOMPARE((QList<int>{call.values[0], call.values[1], call.values[2], call.values[3], call.values[4]}),
                 (QList<int>{1, 2, 3, 4, 5}));
        QCOMPARE(call.samples, static_cast<const void*>(samples));
        QCOMPARE(call.audio, audio);
        QCOMPARE(call.name, QStringLiteral("mic"));
        relay->setAudioCallback(nullptr, nullptr);
    }
};

ZV_QTEST_GUILESS_MAIN(TestZvObsSignal)
#include "tst_zvobssignal.moc"
