#pragma once

#include <string>

#include "Sdk/signal/signalmanager.h"
#include "Sdk/utils/zuvalogreports.h"
#include "Sdk/v3/manager/chatmanager.h"
#include "Sdk/v3/manager/connectmanager.h"
#include "Sdk/v3/manager/pkgmanager.h"
#include "Sdk/v3/manager/rpcmanager.h"
#include "Sdk/v3/manager/secret/netmanager.h"
#include "Sdk/v3/manager/statusmanager.h"
#include "Sdk/v3/manager/streammanager.h"
#include "Sdk/v3/manager/usermanager.h"
#include "Sdk/zvsignalsdkprivate.h"

namespace zuva {

// The periods of the signalling side's process-wide parts, each class's own Timings: the signal
// manager with its transports, the server selection, the room managers, the facade and the event
// log's reports. The defaults are the product's; the signalling SDK's owner (SignalSdkParts) makes
// the parts with them.
struct SignalSdkTimings {
    SignalManager::Timings signal;
    NetManager::Timings net;
    ConnectManager::Timings connect;
    UserManager::Timings user;
    StreamManager::Timings stream;
    StatusManager::Timings status;
    ChatManager::Timings chat;
    RpcManager::Timings rpc;
    PkgManager::Timings pkg;
    ZvSignalSdkPrivate::Timings facade;
    ZuvaLogReports::Timings reports;
};

// Reads "name=milliseconds,..." over `timings` (the names are listed in signaltimings.cpp, e.g.
// "keepAliveMs=300,connectGiveUpMs=400"; "roomCallTimeoutMs" sets every room manager's time-out).
// False, with the reason in `why`, on an unknown name or a value that is not a positive number;
// `timings` is then unchanged.
bool parseSignalTimings(const std::string& text, SignalSdkTimings& timings, std::string& why);

}  // namespace zuva
