#pragma once

#include <string>

#include "Sdk/v3/entity/stream.h"
#include "Sdk/zvexport.h"

namespace zuva {

// Everything the media side tells its user: stream results and ends, video frames and PCM, bandwidth,
// link reports and volume levels, log lines, the speed-test result, device and network changes.
// Every operation has an empty default, so a listener overrides only what it needs.
//
// Calls come on many library threads (workers, engine threads, pools), one at a time under the
// media SDK's listener lock; a listener that blocks holds up every other notification. Media ids are
// "<audio id>_<video id>", preview ids "camera_<n>". Frame and PCM pointers are valid only during the
// call.
class ZV_EXPORT ZvMediaListener {
public:
    virtual ~ZvMediaListener() = default;

    // Another member announced a stream that this client does not play yet.
    virtual void onStreamCreate(const std::string& /*streamId*/, const Stream& /*stream*/) {}
    // A publish or play of this client was stopped.
    virtual void onStreamDestory(const std::string& /*mediaId*/) {}
    // A play or preview runs or an own publish was announced (true, "", 0), or it failed with a code.
    virtual void onStreamResult(const std::string& /*mediaId*/, bool /*success*/, const std::string& /*error*/,
                                int /*code*/) {}
    // The last stream of the room's stream list has been dealt with.
    virtual void onStreamAll() {}
    // One video frame (I420).
    virtual void onYuvData(const std::string& /*mediaId*/, unsigned char* /*data*/, int /*length*/, int /*width*/,
                           int /*height*/) {}
    virtual void mediaDisconnect(const std::string& /*mediaId*/) {}
    virtual void mediaConnect(const std::string& /*mediaId*/) {}
    // Captured and received PCM as the engine gives it.
    virtual void mediaLocalPcm(unsigned char* /*data*/, int /*a*/, int /*b*/, int /*c*/) {}
    virtual void mediaRemotePcm(unsigned char* /*data*/, int /*a*/, int /*b*/, int /*c*/) {}
    virtual void mediaBandwidth(long /*upload*/, long /*download*/) {}
    // An alarm line of the engine (kind negative for an error), or the engine version after start-up.
    virtual void mediaAlarmLog(int /*kind*/, int /*code*/, const std::string& /*text*/) {}
    // The engine's link report for one stream.
    virtual void mediaStatus(const std::string& /*mediaId*/, unsigned /*a*/, unsigned /*b*/, unsigned /*c*/,
                             bool /*flag*/) {}
    virtual void mediaRemoteVolumeLevel(const std::string& /*mediaId*/, unsigned /*level*/) {}
    // One line of the library's media log.
    virtual void mediaLog(int /*kind*/, const std::string& /*file*/, int /*line*/, const std::string& /*function*/,
                          const std::string& /*message*/) {}
    // Progress and error texts of a stream's worker.
    virtual void mediaInfo(const std::string& /*mediaId*/, const std::string& /*text*/) {}
    virtual void mediaError(const std::string& /*mediaId*/, const std::string& /*text*/) {}
    // One trace line of the engine.
    virtual void mediaSdkLog(int /*level*/, const std::string& /*text*/) {}
    // The media-server speed test has finished.
    virtual void mediaSpeedFinished(int /*loss*/, int /*rtt*/) {}
    // A device was plugged in or removed: kind 1 microphone, 2 speaker, 3 camera.
    virtual void mediaDeviceChanged(int /*kind*/, bool /*inserted*/, const std::string& /*uniqueId*/) {}
    // The same, for the device in use.
    virtual void mediaUseDeviceChanged(int /*kind*/, bool /*inserted*/, const std::string& /*uniqueId*/) {}
    // The system default microphone (1) or speaker (2) changed.
    virtual void mediaAudioDefaultChanged(int /*kind*/) {}
    virtual void networkChanged(bool /*connected*/) {}
    // An audio device keeps failing after a reset: 0 microphone, 1 speaker.
    virtual void audioDeviceError(int /*which*/) {}
};

}  // namespace zuva
