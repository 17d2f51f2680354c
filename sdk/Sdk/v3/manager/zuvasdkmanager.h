#pragma once

#include <string>

#include "Sdk/v3/manager/zuvasdkversion.h"

namespace zuva {

class ConnectManagerListener;
class SecretConnectManagerListener;
class UserManagerListener;
class SecretUserManagerListener;
class ChatManagerListener;
class SecretChatManagerListener;
class RpcManagerListener;
class SecretRpcManagerListener;
class PkgManagerListener;
class SecretPkgManagerListener;
class StreamManagerListener;
class SecretStreamManagerListener;
class StatusManagerListener;
class SecretStatusManagerListener;
class LogManagerBase;

// Where the managers find one another: each manager's public and internal interface. Set once by
// the signalling SDK's owner as it makes the room managers at start-up, and cleared as it destroys
// each one at the shut-down. Null before start-up.
class ZuvaSDKManager {
public:
    // Version in effect before start-up.
    static constexpr long kDefaultVersionCode = 6;

    static std::string organizationCipher;  // the organisation key given at start-up
    static ZuvaSDKVersion version;

    static ConnectManagerListener* connectManager;
    static SecretConnectManagerListener* secretConnectManager;
    static UserManagerListener* userManager;
    static SecretUserManagerListener* secretUserManagerListener;
    static ChatManagerListener* chatManager;
    static SecretChatManagerListener* secretChatManagerListener;
    static RpcManagerListener* rpcManager;
    static SecretRpcManagerListener* secretRpcManagerListener;
    static PkgManagerListener* pkgManager;
    static SecretPkgManagerListener* secretPkgManagerListener;
    static StreamManagerListener* streamManager;
    static SecretStreamManagerListener* secretStreamManagerListener;
    static StatusManagerListener* statusManager;
    static SecretStatusManagerListener* secretStatusManagerListener;

    static LogManagerBase* logManager;
};

}  // namespace zuva
