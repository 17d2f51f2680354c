/*
 * Connects the fixtures' members to process-wide state: the static pointers of the manager holder,
 * the server selection and the event log. Each derived SetUp() runs the base one first and then
 * adds its own pointers, and TearDown() goes the other way round. Since the holder gets plain
 * pointers to fixture members, they are cleared before those members are destroyed.
 */
#include "roomfixture.h"

namespace zvtest {

// Returns JSON as text rather than as a value, because member() places it in a string field.
std::string memberProfile(const std::string& userId, const std::string& nickname, int role) {
    Json::Value root(Json::objectValue);
    root["user_id"] = userId;
    root["user_nickname"] = nickname;
    root["role"] = role;
    return zuva::json::write(root);
}

void selectLoopbackHttpServer(std::function<int()> port) {
    zuva::NetManager* net = zuva::NetManager::getInstance();
    net->setCurrentIpArr({"127.0.0.1"});
    net->setHttpIp("127.0.0.1");
    // The selection's HTTP address with the port asked for.
    zuva::Url::getInstance()->setServerStateSource([port = std::move(port)] {
        // Runs anew for each reading of the selection, so a port changed in the middle of a test
        // counts from the next reading on.
        zuva::Url::ServerState state;
        state.httpIp = zuva::NetManager::getInstance()->getHttpIp();
        state.httpPort = port();
        return state;
    });
}

void RoomServiceFixture::SetUp() {
    // Set before the source is installed, because the source reads it and it starts as 0.
    httpPort = service.port();
    // The stand-in's port, or the dead one.
    selectLoopbackHttpServer([this] { return httpPort.load(); });
    zuva::ZuvaLog::getInstance()->setLogUrl(service.pushUrl());
    zuva::ZuvaLog::getInstance()->setIsTest(false);
    logManager.addListener(&logs);
    zuva::ZuvaSDKManager::logManager = &logManager;
    zuva::ZuvaSDKManager::connectManager = &connect;
}

void RoomServiceFixture::TearDown() {
    zuva::ZuvaLog::getInstance()->setIsTest(true);
    zuva::ZuvaSDKManager::logManager = nullptr;
    zuva::ZuvaSDKManager::connectManager = nullptr;
    // The installed source captures this fixture, so it must be gone before the fixture is.
    zuva::Url::getInstance()->setServerStateSource(nullptr);
}

std::string RoomServiceFixture::baseUrl() const { return zuva::Url::getInstance()->sdkBaseUrl(); }

void RoomStateFixture::SetUp() {
    RoomServiceFixture::SetUp();
    zuva::ZuvaSDKManager::userManager = &users;
}

void RoomStateFixture::TearDown() {
    // Cleared first, while the connect and log managers are still in place.
    zuva::ZuvaSDKManager::userManager = nullptr;
    RoomServiceFixture::TearDown();
}

void RoomFixture::SetUp() {
    RoomServiceFixture::SetUp();
    zuva::ZuvaSDKManager::rpcManager = &rpc;
    // The same object serves both interfaces, so each of its two pointers must be set here and
    // cleared in TearDown().
    zuva::ZuvaSDKManager::secretRpcManagerListener = &rpc;
    zuva::ZuvaSDKManager::streamManager = &stream;
    zuva::ZuvaSDKManager::secretStreamManagerListener = &stream;
    zuva::ZuvaSDKManager::secretStatusManagerListener = &status;
    zuva::ZuvaSDKManager::chatManager = &chat;
    zuva::ZuvaSDKManager::pkgManager = &pkg;
}

void RoomFixture::TearDown() {
    zuva::ZuvaSDKManager::rpcManager = nullptr;
    zuva::ZuvaSDKManager::secretRpcManagerListener = nullptr;
    zuva::ZuvaSDKManager::streamManager = nullptr;
    zuva::ZuvaSDKManager::secretStreamManagerListener = nullptr;
    zuva::ZuvaSDKManager::secretStatusManagerListener = nullptr;
    zuva::ZuvaSDKManager::chatManager = nullptr;
    zuva::ZuvaSDKManager::pkgManager = nullptr;
    RoomServiceFixture::TearDown();
}

Json::Value RoomFixture::member(const std::string& sessionId, const std::string& userId, int role) {
    Json::Value entry(Json::objectValue);
    entry["room_sdk_id"] = "room-1";
    entry["session_id"] = sessionId;
    entry["session_extend"] = "{}";
    // JSON text nested in a string, so a reader has to parse twice. For the user "u1" the inner
    // nickname is "nick-u1".
    entry["user_extend"] = memberProfile(userId, "nick-" + userId, role);
    return entry;
}

}  // namespace zvtest
