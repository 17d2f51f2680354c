/*
 * Records what the media SDK tells its listener in four places: single events as text in the
 * inherited journal, frame facts in maps under frameMutex, log messages in a vector under
 * logMutex, and PCM, status and remote level notices in atomic counters. The two mutexes are never
 * held together, so they need no locking order. Flags are written as 1 or 0, and the accessors
 * return copies.
 */
#pragma once

// A media SDK listener for tests: every notice but the frequent ones goes into the journal as
// "<name>(<arguments>)", e.g. "onStreamResult(1_2,1,,0)"; frames are counted per id with their
// sizes, PCM and volume notices are counted.

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "journal.h"
#include "zvmedialistener.h"

namespace zvtest {

class RecordingMediaListener : public zuva::ZvMediaListener, public Journal {
public:
    // Just the id is recorded; the stream's own fields are ignored.
    void onStreamCreate(const std::string& id, const zuva::Stream&) override { add("onStreamCreate(" + id + ")"); }
    void onStreamDestory(const std::string& id) override { add("onStreamDestory(" + id + ")"); }
    // The error text stays in place even when empty, so the number of commas is constant. A
    // failure of "a" with the text "busy" and code 7 gives "onStreamResult(a,0,busy,7)".
    void onStreamResult(const std::string& id, bool success, const std::string& error, int code) override {
        add("onStreamResult(" + id + "," + (success ? "1" : "0") + "," + error + "," + std::to_string(code) + ")");
    }
    void onStreamAll() override { add("onStreamAll()"); }
    // The pixel buffer is never touched, so a null one does no harm here. Counts and sizes build
    // up over the frames, while the length is that of the latest frame.
    void onYuvData(const std::string& id, unsigned char*, int length, int width, int height) override {
        std::lock_guard<std::mutex> lock(frameMutex);
        ++frameCounts[id];
        sizes[id].insert(std::to_string(width) + "x" + std::to_string(height));
        lengths[id] = length;
    }
    void mediaDisconnect(const std::string& id) override { add("mediaDisconnect(" + id + ")"); }
    void mediaConnect(const std::string& id) override { add("mediaConnect(" + id + ")"); }
    // Counts calls, not samples or bytes; the same goes for the remote side.
    void mediaLocalPcm(unsigned char*, int, int, int) override { ++localPcm; }
    void mediaRemotePcm(unsigned char*, int, int, int) override { ++remotePcm; }
    void mediaBandwidth(long up, long down) override {
        add("mediaBandwidth(" + std::to_string(up) + "," + std::to_string(down) + ")");
    }
    void mediaAlarmLog(int kind, int code, const std::string& text) override {
        add("mediaAlarmLog(" + std::to_string(kind) + "," + std::to_string(code) + "," + text + ")");
    }
    void mediaStatus(const std::string&, unsigned, unsigned, unsigned, bool) override { ++statusReports; }
    void mediaRemoteVolumeLevel(const std::string&, unsigned) override { ++remoteLevels; }
    // Keeps the message alone. It goes into logLines rather than the journal, so log output does
    // not mix with the events that tests compare in order.
    void mediaLog(int, const std::string&, int, const std::string&, const std::string& message) override {
        std::lock_guard<std::mutex> lock(logMutex);
        logLines.push_back(message);
    }
    void mediaInfo(const std::string& id, const std::string& text) override {
        add("mediaInfo(" + id + "," + text + ")");
    }
    void mediaError(const std::string& id, const std::string& text) override {
        add("mediaError(" + id + "," + text + ")");
    }
    void mediaSdkLog(int level, const std::string& text) override {
        add("mediaSdkLog(" + std::to_string(level) + "," + text + ")");
    }
    void mediaSpeedFinished(int loss, int rtt) override {
        add("mediaSpeedFinished(" + std::to_string(loss) + "," + std::to_string(rtt) + ")");
    }
    // The flag is written as a digit: kind 1, inserted, id "mic" gives
    // "mediaDeviceChanged(1,1,mic)".
    void mediaDeviceChanged(int kind, bool inserted, const std::string& id) override {
        add("mediaDeviceChanged(" + std::to_string(kind) + "," + (inserted ? "1" : "0") + "," + id + ")");
    }
    void mediaUseDeviceChanged(int kind, bool inserted, const std::string& id) override {
        add("mediaUseDeviceChanged(" + std::to_string(kind) + "," + (inserted ? "1" : "0") + "," + id + ")");
    }
    void mediaAudioDefaultChanged(int kind) override { add("mediaAudioDefaultChanged(" + std::to_string(kind) + ")"); }
    void networkChanged(bool connected) override {
        // The std::string is needed because two plain character pointers cannot be added.
        add(std::string("networkChanged(") + (connected ? "1" : "0") + ")");
    }
    void audioDeviceError(int which) override { add("audioDeviceError(" + std::to_string(which) + ")"); }

    // Gives 0 for an id without frames and, by using find(), does not add it to the map.
    long frames(const std::string& id) const {
        std::lock_guard<std::mutex> lock(frameMutex);
        const auto found = frameCounts.find(id);
        return found == frameCounts.end() ? 0 : found->second;
    }
    std::set<std::string> frameSizes(const std::string& id) const {
        std::lock_guard<std::mutex> lock(frameMutex);
        const auto found = sizes.find(id);
        return found == sizes.end() ? std::set<std::string>() : found->second;
    }
    // The length of the id's latest frame, or 0 when it has sent none.
    int frameLength(const std::string& id) const {
        std::lock_guard<std::mutex> lock(frameMutex);
        const auto found = lengths.find(id);
        return found == lengths.end() ? 0 : found->second;
    }
    // The media log lines that contain the text.
    std::vector<std::string> logLinesContaining(const std::string& text) const {
        // A plain, case-sensitive substring search. The lines come back in order of arrival, and
        // the lock is held for the whole scan because mediaLog() may make the vector reallocate.
        std::lock_guard<std::mutex> lock(logMutex);
        std::vector<std::string> found;
        for (const std::string& line : logLines) {
            if (line.find(text) != std::string::npos) found.push_back(line);
        }
        return found;
    }

    // Public so that tests can read them, or set them back to zero, without a lock.
    std::atomic<long> localPcm{0};
    std::atomic<long> remotePcm{0};
    std::atomic<long> statusReports{0};
    std::atomic<long> remoteLevels{0};

private:
    // Guards the three frame maps; logMutex below guards logLines alone.
    mutable std::mutex frameMutex;
    std::map<std::string, long> frameCounts;
    std::map<std::string, std::set<std::string>> sizes;
    std::map<std::string, int> lengths;
    mutable std::mutex logMutex;
    std::vector<std::string> logLines;
};

}  // namespace zvtest
