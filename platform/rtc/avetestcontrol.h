// Test control of the real-time engine: failure paths a real network or machine cannot produce on
// cue, shorter timings, and a journal of the calls received. Tests only; the product never
// includes this header. Every function is thread-safe; reset() puts everything back.
#ifndef ZV_RTC_AVETESTCONTROL_H
#define ZV_RTC_AVETESTCONTROL_H

#include <functional>
#include <string>
#include <thread>
#include <vector>

class AveObserver;

namespace avetest {

enum class DeviceKind { Recording, Playout, Capture };

// One engine call: its name ("AveStartAudioSend"), its arguments as text in call order (pointers
// and out-parameters as the value read or written: a string argument as its text, an out-int as
// the value the caller passed in) and the calling thread.
struct JournalEntry {
    std::string name;
    std::vector<std::string> arguments;
    std::thread::id thread;
    // "name(arg1, arg2, ...)"
    std::string text() const;
};

// Back to the defaults: every stream, preview and device test stopped, no faults, journal emptied and
// recording, the synthetic devices the environment asks for (see setSyntheticDeviceCount), volumes 255,
// switches off.
void reset();

// Journal of every Ave* call received since the last clearJournal()/reset(). The engine records
// only after reset(), clearJournal() or recordJournal(true) (never in the product).
std::vector<JournalEntry> journal();
void clearJournal();
void recordJournal(bool on);
// Entries of one call name, in call order.
std::vector<JournalEntry> journalOf(const std::string& name);

// Publish or play start/move towards this host fails with AVE_ERR_REFUSED before anything is sent,
// as if the relay there answered REFUSE(5). Empty host: no refusal.
void refusePublishOnHost(const std::string& host, bool refuse);
void refusePlayOnHost(const std::string& host, bool refuse);

// Drops every datagram a running publish or play stream sends or receives (its link goes silent
// both ways) until switched off again.
void dropStreamTraffic(int streamId, bool drop);

// A media pipeline of a running publish or play (its video one first) posts an element error, as a
// failing device, encoder or decoder would: the stream raises its disconnect event (type
// AVE_DISCONNECT_MEDIA_FAILED) once and an alarm; the next AveRePublish/AveRePlay rebuilds it.
// False when the stream has no running pipeline.
bool failStreamMedia(int streamId);

// Frames the video decoder of a running play has decoded; -1 when the play has no video decoder
// (or there is no such play).
long playDecodedFrames(int streamId);

// Device enumeration of that kind fails: the count calls return `result` (negative) instead of a
// count. result 0 switches the fault off.
void failDeviceEnumeration(DeviceKind kind, int result);
// Enumeration of that kind reports `count` devices but every name lookup beyond the real list
// fails (an "error count"); -1 switches it off.
void setReportedDeviceCount(DeviceKind kind, int count);
// Opening a device of that kind (capture start, preview, microphone or speaker test, audio send,
// audio playout) fails with AVE_ERR_DEVICE.
void failDeviceOpen(DeviceKind kind, bool fail);
// AveStartRendererVideo fails with AVE_ERR_MEDIA.
void failRendererOpen(bool fail);
// AveCreate returns `result` (negative) instead of starting the engine; 0 switches the fault off.
void failEngineCreate(int result);

// Microphone volume the engine reports before anybody set one (0..255); takes effect at once.
void setStartingMicVolume(unsigned int volume);

// Number of synthetic cameras and tone microphones listed (each at least 0), and the null speaker.
// Without either no synthetic device is listed. The setting ZV_RTC_SYNTHETIC_DEVICES=n in the
// environment does the same for a whole process (n > 0 also lists the null speaker),
// ZV_RTC_SYNTHETIC_CAMERAS=n, ZV_RTC_SYNTHETIC_MICROPHONES=n and ZV_RTC_SYNTHETIC_SPEAKERS=0/1 for
// one kind. The tests' registration sets ZV_RTC_SYNTHETIC_DEVICES=1.
void setSyntheticDeviceCount(int cameras, int microphones);
// The synthetic cameras show a white ball moving over `rgb` (0xRRGGBB); -1 gives back the moving
// colour bars. ZV_RTC_SYNTHETIC_CAMERA_COLOUR=RRGGBB in the environment does it for a whole process,
// so that two clients on one machine send different pictures.
void setSyntheticCameraColour(long rgb);
// Whether real devices (GstDeviceMonitor) are listed at all; tests switch them off for
// deterministic lists (ZV_RTC_REAL_DEVICES=0 in the environment does it for a whole process).
void setRealDevicesListed(bool listed);

// The engine's periods: relay silence before a disconnect event, the wait for the relay's ACCEPT,
// the control resend and the keep-alive interval.
struct EngineTimings {
    int silenceTimeoutMs = 5000;
    int acceptWaitMs = 2000;
    int controlResendMs = 250;
    int keepAliveMs = 1000;
    bool operator==(const EngineTimings& other) const {
        return silenceTimeoutMs == other.silenceTimeoutMs && acceptWaitMs == other.acceptWaitMs &&
               controlResendMs == other.controlResendMs && keepAliveMs == other.keepAliveMs;
    }
};
// The process's engine runs with these when given before its first use (any Ave* or avetest call
// but this one); false, and nothing changes, afterwards. reset() keeps them.
bool configureTimings(const EngineTimings& timings);
EngineTimings timings();

// Runs `event` with the registered observer on the engine's event thread, as real events run;
// returns once it ran (false when no observer is registered).
bool fireObserverEvent(const std::function<void(AveObserver&)>& event);

// Frames and PCM blocks dropped because the observer did not take them in time, engine-wide.
long droppedObserverFrames();
// Counters of one stream's link: datagrams sent and received (RTP, RTCP and control).
struct LinkCounters {
    long sent = 0;
    long received = 0;
    long rtcpReceiverReports = 0;
    // A play: picture-loss requests sent; a publish: key frames made on players' requests.
    long keyFrameRequests = 0;
    // A play: lost packets asked for again (NACK); a publish: packets resent on players' requests.
    long retransmissions = 0;
};
LinkCounters linkCounters(int streamId);

}  // namespace avetest

#endif
