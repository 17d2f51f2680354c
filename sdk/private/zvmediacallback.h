#pragma once

#include <string>

namespace zuva {

// How the stream workers report to their owner. Every call carries the stream's id first (local
// media id, remote media id or preview id) and comes on the worker's thread or an engine thread.
class ZvMediaCallback {
public:
    virtual ~ZvMediaCallback() = default;
    // One video frame; the data is valid only during the call.
    virtual void yuvChange(const std::string& id, unsigned char* data, int length, int width, int height) = 0;
    virtual void mediaSuccess(const std::string& id) = 0;
    virtual void mediaFailed(const std::string& id, const std::string& text, int code) = 0;
    virtual void mediaDisconnect(const std::string& id) = 0;
    virtual void mediaConnect(const std::string& id) = 0;
    virtual void mediaInfo(const std::string& id, const std::string& text) = 0;
    virtual void mediaError(const std::string& id, const std::string& text) = 0;
    // The stream moved to another server; json describes the new link.
    virtual void mediaReconnect(const std::string& id, const std::string& json) = 0;
    virtual void mediaPlayQuit(const std::string& id) = 0;
    virtual void mediaRtcpStatus(const std::string& id, unsigned a, unsigned b, unsigned c, bool flag) = 0;
    virtual void mediaRemoteVolumeLevel(const std::string& id, unsigned level) = 0;
    virtual void mediaEncoded(const std::string& id, int a, int b, int c) = 0;
};

}  // namespace zuva
