// SDK start-up with the real managers: what init creates and in which order, the facade's initSdk,
// and that a second start-up creates nothing new. The managers live until the process ends: the
// case that needs a process without them runs in a fresh one of its own.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "Sdk/utils/jsonutil.h"
#include "Sdk/utils/url.h"
#include "Sdk/utils/zuvalog.h"
#include "Sdk/v3/manager/chatmanager.h"
#include "Sdk/v3/manager/connectmanager.h"
#include "Sdk/v3/manager/logmanagerbase.h"
#include "Sdk/v3/manager/pkgmanager.h"
#include "Sdk/v3/manager/rpcmanager.h"
#include "Sdk/v3/manager/secret/netmanager.h"
#include "Sdk/v3/manager/statusmanager.h"
#include "Sdk/v3/manager/streammanager.h"
#include "Sdk/v3/manager/usermanager.h"
#include "Sdk/v3/manager/zuvasdkmanager.h"
#include "Sdk/zuvasdk.h"
#include "Sdk/zvsignalsdk.h"
#include "httpstandin.h"

using zuva::ZuvaSDKManager;

namespace {

class LineCollector : public zuva::LogListener {
public:
    void onLogRecv(const zuva::Log& log) override {
        std::lock_guard<std::mutex> lock(mutex);
        text += log.getLog();
    }
    bool contains(const std::string& part) const {
        std::lock_guard<std::mutex> lock(mutex);
        return text.find(part) != std::string::npos;
    }

private:
    mutable std::mutex mutex;
    std::string text;
};

// The select service: records the bodies it is sent and answers with an error, so that no
// session starts.
class SelectService {
public:
    SelectService() {
        server.routes().Post(zuva::Url::kSelectPath,
                             [this](const httplib::Request& request, httplib::Response& response) {
                                 {
                                     std::lock_guard<std::mutex> lock(mutex);
                                     bodies += request.body + "\n";
                                 }
                                 response.set_content(R"({"errorcode":1})", "application/json");
                             });
        server.start();
    }
    std::string url() const { return server.url("http", zuva::Url::kSelectPath); }
    bool waitFor(const std::string& part) const {
        return zvtest::waitFor(
            [&] {
                std::lock_guard<std::mutex> lock(mutex);
                return bodies.find(part) != std::string::npos;
            },
            std::chrono::milliseconds(10000));
    }

private:
    mutable std::mutex mutex;
    std::string bodies;
    zvtest::LocalHttpServer<> server;  // last: stopped before what its handler writes to goes
};

template <typename Concrete, typename Public, typename Internal>
void expectOneObject(Public* publicSide, Internal* internalSide) {
    ASSERT_NE(publicSide, nullptr);
    ASSERT_NE(internalSide, nullptr);
    EXPECT_NE(dynamic_cast<Concrete*>(publicSide), nullptr);
    EXPECT_EQ(dynamic_cast<Concrete*>(publicSide), static_cast<Concrete*>(internalSide));
}

zuva::ZuvaSDKVersion version(long code, int type) {
    zuva::ZuvaSDKVersion v(code);
    v.versionType = type;
    return v;
}

class ZuvaSdkInitTest : public ::testing::Test {
protected:
    void SetUp() override { zuva::ZuvaLog::getInstance()->setIsTest(true); }
};

}  // namespace

// In a fresh process of its own (the test program started again for this case only), whatever
// the other cases of this process have created.
TEST_F(ZuvaSdkInitTest, TypeZeroStoresKeyAndVersionAndCreatesNoManager) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            zuva::ZuvaSDK::init("key-zero", version(9, 0));
            const bool stored = ZuvaSDKManager::organizationCipher == "key-zero" &&
                                ZuvaSDKManager::version.versionCode == 9 && ZuvaSDKManager::version.versionType == 0;
            const bool noManager = !ZuvaSDKManager::connectManager && !ZuvaSDKManager::userManager &&
                                   !ZuvaSDKManager::chatManager && !ZuvaSDKManager::rpcManager &&
                                   !ZuvaSDKManager::pkgManager && !ZuvaSDKManager::streamManager &&
                                   !ZuvaSDKManager::statusManager && !ZuvaSDKManager::logManager;
            std::fprintf(stderr, "stored=%d noManager=%d\n", stored, noManager);
            std::_Exit(stored && noManager ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "stored=1 noManager=1");
}

// The application's objects behind the log listeners may be gone when its main ends the library:
// the shut-down tells them nothing.
TEST_F(ZuvaSdkInitTest, TheShutdownCallsNoLogListener) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static std::atomic<bool> ending{false};
            struct EndWatch : zuva::LogListener {
                void onLogRecv(const zuva::Log&) override {
                    if (!ending.load()) return;
                    std::fprintf(stderr, "log listener called during the shut-down\n");
                    std::_Exit(3);
                }
            };
            zuva::ZuvaSDK::init("key-exit", version(7, 2));
            ZuvaSDKManager::logManager->addListener(new EndWatch);  // kept, as an application's would be
            ZV_INFO("running");
            ending = true;
            zuva::ZvSignalSdk::getInstance()->shutdown();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(ZuvaSdkInitTest, TypeTwoCreatesEveryManagerOnceInOrderAndTheLogList) {
    zuva::ZuvaSDK::init("key-two", version(7, 2));
    EXPECT_EQ(ZuvaSDKManager::organizationCipher, "key-two");
    EXPECT_EQ(ZuvaSDKManager::version.versionCode, 7);
    expectOneObject<zuva::ConnectManager>(ZuvaSDKManager::connectManager, ZuvaSDKManager::secretConnectManager);
    expectOneObject<zuva::UserManager>(ZuvaSDKManager::userManager, ZuvaSDKManager::secretUserManagerListener);
    expectOneObject<zuva::ChatManager>(ZuvaSDKManager::chatManager, ZuvaSDKManager::secretChatManagerListener);
    expectOneObject<zuva::RpcManager>(ZuvaSDKManager::rpcManager, ZuvaSDKManager::secretRpcManagerListener);
    expectOneObject<zuva::PkgManager>(ZuvaSDKManager::pkgManager, ZuvaSDKManager::secretPkgManagerListener);
    expectOneObject<zuva::StreamManager>(ZuvaSDKManager::streamManager, ZuvaSDKManager::secretStreamManagerListener);
    expectOneObject<zuva::StatusManager>(ZuvaSDKManager::statusManager, ZuvaSDKManager::secretStatusManagerListener);
    ASSERT_NE(ZuvaSDKManager::logManager, nullptr);

    // The user manager came before the chat, remote-call and stream managers: each found it and
    // registered for fetched members.
    auto* users = dynamic_cast<zuva::UserManager*>(ZuvaSDKManager::userManager);
    EXPECT_EQ(static_cast<zuva::GetUserManagerBase*>(users)->listenerCount(), 3u);

    // The log line now reaches the log listeners too.
    LineCollector lines;
    ZuvaSDKManager::logManager->addListener(&lines);
    ZV_INFO("start-up done");
    EXPECT_TRUE(lines.contains("msg:start-up done"));
    ZuvaSDKManager::logManager->removeListener(&lines);

    // A second start-up updates key and version only.
    zuva::ConnectManagerListener* connect = ZuvaSDKManager::connectManager;
    zuva::StatusManagerListener* status = ZuvaSDKManager::statusManager;
    zuva::LogManagerBase* logs = ZuvaSDKManager::logManager;
    zuva::ZuvaSDK::init("key-again", version(8, 2));
    EXPECT_EQ(ZuvaSDKManager::organizationCipher, "key-again");
    EXPECT_EQ(ZuvaSDKManager::version.versionCode, 8);
    EXPECT_EQ(ZuvaSDKManager::connectManager, connect);
    EXPECT_EQ(ZuvaSDKManager::statusManager, status);
    EXPECT_EQ(ZuvaSDKManager::logManager, logs);
    EXPECT_EQ(static_cast<zuva::GetUserManagerBase*>(users)->listenerCount(), 3u);
}

TEST_F(ZuvaSdkInitTest, InitSdkStartsUpListensForJoinsAndLoadsTheServersOfItsGroup) {
    SelectService select;
    zuva::ZvSignalSdk* sdk = zuva::ZvSignalSdk::getInstance();
    sdk->setCustomServer(select.url());
    EXPECT_EQ(zuva::Url::getInstance()->serverSelect(), select.url());

    sdk->initSdk("0123456789abcdef0123456789abcdef", 6, "group-a");
    EXPECT_EQ(ZuvaSDKManager::organizationCipher, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(ZuvaSDKManager::version.versionCode, 6);
    EXPECT_EQ(ZuvaSDKManager::version.versionType, 2);
    EXPECT_EQ(zuva::NetManager::getInstance()->getServerGroup(), "group-a");
    auto* users = dynamic_cast<zuva::UserManager*>(ZuvaSDKManager::userManager);
    ASSERT_NE(users, nullptr);
    EXPECT_EQ(static_cast<zuva::UserManagerBase*>(users)->listenerCount(), 1u);  // the facade's own part
    EXPECT_TRUE(select.waitFor(R"("server_group":"group-a")"));

    // Again: the same managers, the facade's part not listed twice.
    zuva::ConnectManagerListener* connect = ZuvaSDKManager::connectManager;
    sdk->initSdk("fedcba9876543210fedcba9876543210", 7, "group-a");
    EXPECT_EQ(ZuvaSDKManager::organizationCipher, "fedcba9876543210fedcba9876543210");
    EXPECT_EQ(ZuvaSDKManager::version.versionCode, 7);
    EXPECT_EQ(ZuvaSDKManager::connectManager, connect);
    EXPECT_EQ(static_cast<zuva::UserManagerBase*>(users)->listenerCount(), 1u);
    EXPECT_EQ(sdk->getSelfRole(), 2);
    EXPECT_EQ(sdk->getUserId(), "");
    // The custom URL stays: the selection's retries must not leave this machine.
}
