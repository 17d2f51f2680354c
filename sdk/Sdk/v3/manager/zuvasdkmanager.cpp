/*
 * Gives the shared manager registry its storage and its values before start-up. ZuvaSDK::init
 * later replaces the key and the version.
 */
#include "Sdk/v3/manager/zuvasdkmanager.h"

namespace zuva {

std::string ZuvaSDKManager::organizationCipher;
// Starts with code 6 and type 0, which is not the type that makes the room managers.
ZuvaSDKVersion ZuvaSDKManager::version(ZuvaSDKManager::kDefaultVersionCode);

// Null is a constant initialiser, so these pointers already read as null while other static
// objects are being constructed. Users test for null before a call.
ConnectManagerListener* ZuvaSDKManager::connectManager = nullptr;
SecretConnectManagerListener* ZuvaSDKManager::secretConnectManager = nullptr;
UserManagerListener* ZuvaSDKManager::userManager = nullptr;
SecretUserManagerListener* ZuvaSDKManager::secretUserManagerListener = nullptr;
ChatManagerListener* ZuvaSDKManager::chatManager = nullptr;
SecretChatManagerListener* ZuvaSDKManager::secretChatManagerListener = nullptr;
RpcManagerListener* ZuvaSDKManager::rpcManager = nullptr;
SecretRpcManagerListener* ZuvaSDKManager::secretRpcManagerListener = nullptr;
PkgManagerListener* ZuvaSDKManager::pkgManager = nullptr;
SecretPkgManagerListener* ZuvaSDKManager::secretPkgManagerListener = nullptr;
StreamManagerListener* ZuvaSDKManager::streamManager = nullptr;
SecretStreamManagerListener* ZuvaSDKManager::secretStreamManagerListener = nullptr;
StatusManagerListener* ZuvaSDKManager::statusManager = nullptr;
SecretStatusManagerListener* ZuvaSDKManager::secretStatusManagerListener = nullptr;

LogManagerBase* ZuvaSDKManager::logManager = nullptr;

}  // namespace zuva
