/*
 * Splits a worker's reports three ways. Single events become text in the inherited journal, frames
 * update three maps under one mutex, and the frequent reports just raise atomic counters. Tests
 * read the maps through accessors that lock and return copies, so a result stays valid while
 * further frames arrive.
 */
#pragma once

// A stream worker's receiver for tests: every report but the frequent ones goes into the journal as
// "<name>(<id>,<arguments>)", e.g. "mediaFailed(1_2,publish parame error,1007)"; frames are
// counted per id and the latest one is kept; RTCP, encoder and level reports are counted.

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "journal.h"
#include "private/zvmediacallback.h"

namespace zvtest {

class RecordingMediaCallback : public zuva::ZvMediaCallback, public Journal {
public:
    // A copy of one frame. A default one, with an empty id and zero sizes, stands for "no frame
    // yet".
    struct Frame {
        std::string id;
        int length = 0;
        int width = 0;
        int height = 0;
        std::vector<unsigned char> data;
    };

    // Count, size and latest frame change under one lock, so no accessor sees a frame half
    // recorded.
    void yuvChange(const std::string& id, unsigned char* data, int length, int width, int height) override {
        std::lock_guard<std::mutex> lock(frameMutex);
        ++frameCounts[id];
        // A set keeps each distinct size once: two frames of 320 by 240 leave the single entry
        // "320x240".
        sizes[id].insert(std::to_string(width) + "x" + std::to_string(height));
        Frame& frame = latest[id];
        frame.id = id;
        frame.length = length;
        frame.width = width;
        frame.height = height;
        // The bytes are copied, so the caller's buffer is needed only during the call. With a null
        // buffer or a length of zero or less, the frame still counts and its sizes are stored, but
        // the bytes kept earlier stay.
        if (data && length > 0) frame.data.assign(data, data + length);
    }
    void mediaSuccess(const std::string& id) override { add("mediaSuccess(" + id + ")"); }
    void mediaFailed(const std::string& id, const std::string& text, int code) override {
        add("mediaFailed(" + id + "," + text + "," + std::to_string(code) + ")");
    }
    void mediaDisconnect(const std::string& id) override { add("mediaDisconnect(" + id + ")"); }
    void mediaConnect(const std::string& id) override { add("mediaConnect(" + id + ")"); }
    void mediaInfo(const std::string& id, const std::string& text) override {
        add("mediaInfo(" + id + "," + text + ")");
    }
    void mediaError(const std::string& id, const std::string& text) override {
        add("mediaError(" + id + "," + text + ")");
    }
    void mediaReconnect(const std::string& id, const std::string& json) override {
        add("mediaReconnect(" + id + "," + json + ")");
    }
    void mediaPlayQuit(const std::string& id) override { add("mediaPlayQuit(" + id + ")"); }
    void mediaRtcpStatus(const std::string&, unsigned, unsigned, unsigned, bool) override { ++rtcpReports; }
    void mediaRemoteVolumeLevel(const std::string&, unsigned) override { ++levelReports; }
    void mediaEncoded(const std::string&, int, int, int) override { ++encodedReports; }

    // Looks up with find() because operator[] would insert the id, and frameIds() would then list
    // an id that never sent a frame.
    long frames(const std::string& id) const {
        std::lock_guard<std::mutex> lock(frameMutex);
        const auto found = frameCounts.find(id);
        return found == frameCounts.end() ? 0 : found->second;
    }
    Frame latestFrame(const std::string& id) const {
        std::lock_guard<std::mutex> lock(frameMutex);
        const auto found = latest.find(id);
        return found == latest.end() ? Frame() : found->second;
    }
    // The sizes of an id's frames, "<width>x<height>".
    std::set<std::string> frameSizes(const std::string& id) const {
        std::lock_guard<std::mutex> lock(frameMutex);
        const auto found = sizes.find(id);
        return found == sizes.end() ? std::set<std::string>() : found->second;
    }
    // Ids that sent frames.
    std::vector<std::string> frameIds() const {
        // The ids come out sorted, as the map holds them, not in the order of their first frames.
        std::lock_guard<std::mutex> lock(frameMutex);
        std::vector<std::string> ids;
        for (const auto& entry : frameCounts) ids.push_back(entry.first);
        return ids;
    }
    // The number is the total since construction, not the number still to come: to wait for three
    // more frames, pass frames(id) + 3. The lock is taken inside each frames() call and not across
    // the wait, so yuvChange() can go on counting.
    bool waitFrames(const std::string& id, long n, milliseconds limit = kWaitLimit) const {
        return waitFor([&] { return frames(id) >= n; }, limit);
    }

    // Raised without the frame lock and read directly by tests; being atomic, they need no lock
    // for that.
    std::atomic<long> rtcpReports{0};
    std::atomic<long> levelReports{0};
    std::atomic<long> encodedReports{0};

private:
    // Guards the three maps below. It is mutable so that the const accessors can lock it.
    mutable std::mutex frameMutex;
    std::map<std::string, long> frameCounts;
    std::map<std::string, Frame> latest;
    std::map<std::string, std::set<std::string>> sizes;
};

}  // namespace zvtest
