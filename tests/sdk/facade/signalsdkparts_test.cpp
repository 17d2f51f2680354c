// The signalling SDK's owner at the shut-down: every thread its parts started is joined, in the
// reverse order of their making, and the facade refuses later calls. It shuts the process's parts
// down: a program of its own.

#include "Sdk/signalsdkparts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "Sdk/utils/url.h"
#include "Sdk/utils/zuvalog.h"
#include "Sdk/v3/manager/zuvasdkmanager.h"
#include "Sdk/zvsignalsdk.h"
#include "httpstandin.h"
#include "recorders.h"
#include "waitfor.h"

namespace {

size_t threadsOfTheProcess() {
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        (void)entry;
        ++count;
    }
    return count;
}

// Answers every select request with an error, so that no session starts; the loading retries.
class SelectService {
public:
    SelectService() {
        server.routes().Post(zuva::Url::kSelectPath, [this](const httplib::Request&, httplib::Response& response) {
            ++requests;
            response.set_content(R"({"errorcode":1})", "application/json");
        });
        const int port = server.start();
        // One request first: the server's pool threads exist before the test counts threads.
        httplib::Client("127.0.0.1", port).Post(zuva::Url::kSelectPath, "", "application/json");
        requests = 0;
    }
    std::string url() const { return server.url("http", zuva::Url::kSelectPath); }
    std::atomic<int> requests{0};

private:
    zvtest::LocalHttpServer<> server;
};

}  // namespace

TEST(SignalSdkPartsTest, ShutdownJoinsEveryThreadOfItsPartsAndLaterCallsAreRefused) {
    SelectService select;
    const size_t before = threadsOfTheProcess();

    zuva::ZuvaLog::getInstance()->setIsTest(true);
    zuva::ZvSignalSdk* sdk = zuva::ZvSignalSdk::getInstance();
    sdk->setCustomServer(select.url());
    sdk->initSdk("0123456789abcdef0123456789abcdef", 6, "group-a");
    ASSERT_TRUE(zvtest::waitFor([&] { return select.requests.load() > 0; }, std::chrono::seconds(10)));
    EXPECT_GT(threadsOfTheProcess(), before) << "the parts run threads of their own";

    sdk->shutdown();
    EXPECT_TRUE(sdk->isShutDown());
    EXPECT_EQ(zuva::ZuvaSDKManager::connectManager, nullptr);
    EXPECT_TRUE(zvtest::waitFor([&] { return threadsOfTheProcess() == before; }, std::chrono::seconds(5)))
        << threadsOfTheProcess() << " threads, " << before << " before the start-up";

    // A second shut-down finds the work done; the parts stay reachable and do nothing more.
    sdk->shutdown();
    zuva::SignalSdkParts::process().shutDown();
    zuva::ZuvaLog::getInstance()->logInfo(1, "after the shut-down");

    zvtest::RecordingReceipt receipt;
    sdk->login("user-after", &receipt);
    EXPECT_EQ(receipt.errors(), 1);
    EXPECT_NE(receipt.lastText().find("shut down"), std::string::npos) << receipt.lastText();
    EXPECT_EQ(threadsOfTheProcess(), before);
}
