/*
 * Sits between the real-time engine and the library: engine callbacks come in as overridden
 * methods and most go straight through fanOut to the registered listeners. Video frames for the
 * engine travel the other way, when InAveLocalYuv copies one out of the source registered for the
 * stream id. The shut flag is checked before events and registrations are handled, while
 * streamMapMutex ties the life of a frame source to the copy. attachToEngine has to succeed before
 * detachFromEngine has anything to undo at the engine.
 */
#include "private/zvmediabridge.h"

#include <cstring>
#include <string>

#include "private/mediasdkparts.h"
#include "private/zvmedialog.h"

namespace zuva {

ZvMediaBridge* ZvMediaBridge::getInstance() { return &MediaSdkParts::process().engineSink(); }

ZvMediaBridge::~ZvMediaBridge() { detachFromEngine(); }

void ZvMediaBridge::detachFromEngine() {
    shutDown();
    // The engine returns once no event is under way on this sink any more.
    if (attached.exchange(false)) AveSetSDKSink(nullptr);
}

int ZvMediaBridge::attachToEngine() {
    const int result = AveSetSDKSink(this);
    if (result == 0) attached = true;
    return result;
}

void ZvMediaBridge::addListener(ZvAveListener* listener) {
    if (shut.load() || !listener) return;
    listeners.addListener(listener);
}

void ZvMediaBridge::removeListener(ZvAveListener* listener) {
    if (shut.load()) return;
    listeners.removeListener(listener);
}

size_t ZvMediaBridge::listenerCount() const { return listeners.listenerCount(); }

void ZvMediaBridge::addFrameSource(int streamId, ZvFrameSource* source) {
    if (shut.load() || !source) return;
    std::lock_guard<std::mutex> lock(streamMapMutex);
    streamMap[streamId] = source;
}

void ZvMediaBridge::removeFrameSource(int streamId) {
    // Waits for a frame copy under way, which holds the same mutex. For that reason a source must
    // not call this from inside readLatestFrame: the mutex is not recursive.
    std::lock_guard<std::mutex> lock(streamMapMutex);
    streamMap.erase(streamId);
}

void ZvMediaBridge::shutDown() {
    // Raised before the lists are cleared, so that calls starting from here on are already turned
    // away.
    shut = true;
    listeners.clearListener();
    std::lock_guard<std::mutex> lock(streamMapMutex);
    streamMap.clear();
}

template <class Call>
void ZvMediaBridge::fanOut(Call&& call) {
    if (shut.load()) return;
    listeners.forEachListener(call);
}

void ZvMediaBridge::OnAvePlayDisconnetEvent(int type, unsigned int videoId, unsigned int audioId) {
    fanOut([&](ZvAveListener* l) { l->OnAvePlayDisconnetEvent(type, videoId, audioId); });
}

void ZvMediaBridge::OnAvePublishDisconnetEvent(int type, unsigned int videoId, unsigned int audioId) {
    fanOut([&](ZvAveListener* l) { l->OnAvePublishDisconnetEvent(type, videoId, audioId); });
}

void ZvMediaBridge::OutAveLocalYuv(unsigned char* data, int length, int streamId, int width, int height) {
    // Each listener gets the engine's own pointer, not a copy, so bytes changed by one listener
    // are seen changed by the next.
    fanOut([&](ZvAveListener* l) { l->OutAveLocalYuv(data, length, streamId, width, height); });
}

void ZvMediaBridge::OutAveRemoteYuv(unsigned char* data, int length, int streamId, int width, int height) {
    fanOut([&](ZvAveListener* l) { l->OutAveRemoteYuv(data, length, streamId, width, height); });
}

void ZvMediaBridge::InAveLocalYuv(unsigned char* buffer, int& length, int streamId, int& width, int& height) {
    // length carries the buffer size in and the frame size out, so the size is saved before the
    // outputs are zeroed. Every early return below then reports no frame.
    const long long capacity = length;
    // Width 0 tells the engine that there is no frame now.
    width = 0;
    height = 0;
    length = 0;
    if (shut.load()) return;
    // Held during the copy, so the publish cannot remove its entry and go meanwhile.
    std::lock_guard<std::mutex> lock(streamMapMutex);
    const auto entry = streamMap.find(streamId);
    if (entry == streamMap.end()) return;
    entry->second->readLatestFrame([&](const unsigned char* frame, int frameWidth, int frameHeight) {
        if (!frame || frameWidth <= 0 || frameHeight <= 0 || frameWidth > kMaxPullWidth) return;
        // One full plane plus two quarter-size ones: 1920 by 1080 gives 3110400 bytes. The product
        // is formed in 64 bits because the height has no limit of its own and could overflow an
        // int.
        const long long bytes = static_cast<long long>(frameWidth) * frameHeight * 3 / 2;
        if (!buffer || bytes > capacity) return;
        std::memcpy(buffer, frame, static_cast<size_t>(bytes));
        width = frameWidth;
        height = frameHeight;
        // The cast loses nothing, since bytes is at most the capacity, which came from an int.
        length = static_cast<int>(bytes);
    });
}

void ZvMediaBridge::OutAveLocalPcm(unsigned char* data, int length, int sampleRate, int channels) {
    fanOut([&](ZvAveListener* l) { l->OutAveLocalPcm(data, length, sampleRate, channels); });
}

void ZvMediaBridge::OutAveRemotePcm(unsigned char* data, int length, int sampleRate, int channels) {
    fanOut([&](ZvAveListener* l) { l->OutAveRemotePcm(data, length, sampleRate, channels); });
}

void ZvMediaBridge::OutAveBandwidth(long up, long down) {
    fanOut([&](ZvAveListener* l) { l->OutAveBandwidth(up, down); });
}

void ZvMediaBridge::OutAveStreamBandwidth(long a, long b) {
    fanOut([&](ZvAveListener* l) { l->OutAveStreamBandwidth(a, b); });
}

void ZvMediaBridge::OutAveAlarmLog(int kind, int code, char* text, int length) {
    if (shut.load()) return;
    // A text of 4096 bytes still passes, one of 4097 is dropped without a log line.
    if (length > kMaxAlarmTextBytes) return;
    if (length < 0 || (!text && length > 0)) {
        ZV_MEDIA_LOG("alarm dropped: text unreadable, length " + std::to_string(length));
        return;
    }
    // Built from the length, so the text needs no terminating zero. Length 0 gives an empty alarm
    // even with a null pointer, and listeners still receive it.
    const std::string alarm = length > 0 ? std::string(text, static_cast<size_t>(length)) : std::string();
    fanOut([&](ZvAveListener* l) { l->OutAveAlarmLog(kind, code, alarm); });
}

void ZvMediaBridge::OutRTSPPCM(signed char* /*data*/, int /*length*/) {}

void ZvMediaBridge::OnAveRTSPDisconnetEvent(int a, int b) {
    fanOut([&](ZvAveListener* l) { l->OnAveRTSPDisconnetEvent(a, b); });
}

void ZvMediaBridge::OnRtcpStatus(unsigned int id, int /*streamId*/, unsigned int b, unsigned int c, unsigned int d,
                                 bool flag) {
    fanOut([&](ZvAveListener* l) { l->OnRtcpStatus(id, b, c, d, flag); });
}

void ZvMediaBridge::OutAveLocalVolumeLevel(unsigned int level) {
    fanOut([&](ZvAveListener* l) { l->OutAveLocalVolumeLevel(level); });
}

void ZvMediaBridge::OutAveRemoteVolumeLevel(int streamId, unsigned int level) {
    fanOut([&](ZvAveListener* l) { l->OutAveRemoteVolumeLevel(streamId, level); });
}

void ZvMediaBridge::OnEncoded(unsigned int id, int a, int b, int c) {
    // Ids above 2147483647 turn negative: 4294967295 reaches the listeners as -1.
    const int signedId = static_cast<int>(id);
    fanOut([&](ZvAveListener* l) { l->OnEncoded(signedId, a, b, c); });
}

void ZvMediaBridge::AudioRecvDelayLimit(unsigned int /*id*/, int /*a*/, int /*b*/) {}

void ZvMediaBridge::OnAecStatus(unsigned int a, int b, int c, int d, int e) {
    fanOut([&](ZvAveListener* l) { l->OnAecStatus(a, b, c, d, e); });
}

}  // namespace zuva
