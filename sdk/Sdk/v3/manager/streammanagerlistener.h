/*
 * Declares the calls that publish, change and stop streams and RTMP entries, read or clear the
 * stored streams and register listeners. StreamManager implements them, and UserManager reaches
 * clearStreamArr through this interface when it clears the room's state.
 */
#pragma once

#include <list>
#include <string>

#include "Sdk/v3/entity/stream.h"
#include "Sdk/v3/manager/receiptlistener.h"
#include "Sdk/v3/manager/streamlistener.h"

namespace zuva {

// The stream manager as the facade and the other managers see it.
class StreamManagerListener {
public:
    virtual void sendStream(const std::string& text) = 0;
    virtual void sendStream(const std::string& text, ReceiptListener* receipt) = 0;
    virtual void stopStream(const std::string& text) = 0;
    virtual void stopStream(const std::string& text, ReceiptListener* receipt) = 0;
    virtual void updateStream(const std::string& text, ReceiptListener* receipt) = 0;
    virtual void sendRtmp(const std::string& text, ReceiptListener* receipt) = 0;
    virtual void stopRtmp(const std::string& text, ReceiptListener* receipt) = 0;
    virtual void updateRtmp(const std::string& text, ReceiptListener* receipt) = 0;
    virtual std::list<Stream> getStreamArr() = 0;
    virtual void clearStreamArr() = 0;
    virtual void addStream(const Stream& stream) = 0;
    // The three listener calls have empty bodies instead of being pure virtual, so an implementer
    // that keeps no listeners may leave them out; a call then does nothing.
    virtual void addListener(StreamListener* /*listener*/) {}
    virtual void removeListener(StreamListener* /*listener*/) {}
    virtual void clearListener() {}
    virtual void getMediaIs(const std::string& indexExtend, int num) = 0;

protected:
    ~StreamManagerListener() = default;  // not deleted through this interface
};

}  // namespace zuva
