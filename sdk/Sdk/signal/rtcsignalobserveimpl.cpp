/*
 * Carries transport events from the transport's thread to the signal manager. Packets and status
 * changes become tasks for the dispatch worker, while a ping that went out without error arms the
 * ping check directly on the calling thread.
 */
#include "Sdk/signal/rtcsignalobserveimpl.h"

#include <cstdio>
#include <memory>

#include "Sdk/signal/packagebean.h"
#include "Sdk/signal/signalmanager.h"
#include "Sdk/utils/stdoutline.h"
#include "Sdk/zuvasdk.h"

namespace zuva {

void RtcSignalObserveImpl::SignalMsgCallBack(char* data, int len, int) {
    if (data == nullptr || len < kPackageHeaderSize) {
        return;
    }
    // A std::function needs a copyable callable, so the packet travels in a shared_ptr; the task
    // then moves it into a new PackageBean that msgCallBack owns and frees.
    auto packet = std::make_shared<PackageBean>(data, len);
    SignalManager* owner = manager;
    manager->post("SignalMsgCallBack", [owner, packet]() mutable {
        owner->msgCallBack(SignalManager::kServerType, new PackageBean(std::move(*packet)));
    });
}

void RtcSignalObserveImpl::SignalStatusCallBack(int status, std::string ip, int port) {
    ZV_INFO("ConnectToServer555" + ip + " status:" + std::to_string(status));
    SignalManager* owner = manager;
    manager->post("SignalStatusCallBack",
                  [owner, status, ip, port]() { owner->statusCallBack(SignalManager::kServerType, status, ip, port); });
}

void RtcSignalObserveImpl::SentMsgCallBack(unsigned int msgId, int result, char*, int) {
    if (msgId == kPingMsgId) {
        if (result == 0) {
            manager->onPingSent();
        }
        return;
    }
    if (result == -1) {
        writeStdoutLine("send msg failed:" + std::to_string(msgId));
    }
}

}  // namespace zuva
