#pragma once

#include <string>

#include "Sdk/signal/rtcsignal.h"

namespace zuva {

class SignalManager;

// The transports' observer. Called on a transport thread, it only copies what it gets and hands
// it to the signal manager's one dispatch worker, so that every packet and status change is
// handled there, one at a time, in arrival order.
class RtcSignalObserveImpl : public RtcSignalObserve {
public:
    explicit RtcSignalObserveImpl(SignalManager* manager) : manager(manager) {}

    void SignalMsgCallBack(char* data, int len, int) override;
    void SignalStatusCallBack(int status, std::string ip, int port) override;
    void SentMsgCallBack(unsigned int msgId, int result, char* data, int len) override;

private:
    SignalManager* manager;  // the owner
};

}  // namespace zuva
