#pragma once

#include <string>

namespace zuva {

// Receives the real-time engine's events from the engine bridge. Every slot has an empty default;
// a listener picks out the events of its own streams itself. Slots are called on the engine's
// threads; frame and PCM pointers are valid only during the call.
class ZvAveListener {
public:
    virtual ~ZvAveListener() = default;
    virtual void OnAvePlayDisconnetEvent(int /*type*/, unsigned /*videoId*/, unsigned /*audioId*/) {}
    virtual void OnAvePublishDisconnetEvent(int /*type*/, unsigned /*videoId*/, unsigned /*audioId*/) {}
    virtual void OutAveLocalYuv(unsigned char* /*data*/, int /*length*/, int /*streamId*/, int /*width*/,
                                int /*height*/) {}
    virtual void OutAveRemoteYuv(unsigned char* /*data*/, int /*length*/, int /*streamId*/, int /*width*/,
                                 int /*height*/) {}
    virtual void OutAveLocalPcm(unsigned char* /*data*/, int /*a*/, int /*b*/, int /*c*/) {}
    virtual void OutAveRemotePcm(unsigned char* /*data*/, int /*a*/, int /*b*/, int /*c*/) {}
    virtual void OutAveStreamBandwidth(long /*a*/, long /*b*/) {}
    virtual void OutAveBandwidth(long /*upload*/, long /*download*/) {}
    virtual void OutAveAlarmLog(int /*kind*/, int /*code*/, const std::string& /*text*/) {}
    virtual void OutRTSPPCM(signed char* /*data*/, int /*length*/) {}
    virtual void OnAveRTSPDisconnetEvent(int /*a*/, int /*b*/) {}
    virtual void OnRtcpStatus(unsigned /*id*/, unsigned /*a*/, unsigned /*b*/, unsigned /*c*/, bool /*flag*/) {}
    virtual void OutAveRemoteVolumeLevel(int /*streamId*/, unsigned /*level*/) {}
    virtual void OnEncoded(int /*id*/, int /*a*/, int /*b*/, int /*c*/) {}
    virtual void OnAecStatus(unsigned /*a*/, int /*b*/, int /*c*/, int /*d*/, int /*e*/) {}
    virtual void OutAveLocalVolumeLevel(unsigned /*level*/) {}
    virtual void AudioDeviceError(int /*which*/) {}
};

}  // namespace zuva
