#pragma once

// The media helper against a local server with media relays on 127.0.0.1 .. .3: the helper's
// media web service is that server, its speed results go to a receiver of the test's own, and the
// library's signalling facade is started (and, on request, logged in) there.

#include <atomic>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "avetestcontrol.h"
#include "mediafixture.h"
#include "medialogcapture.h"
#include "private/zvmediahelper.h"
#include "recorders.h"

namespace zuva {
inline void PrintTo(const ZvServerInfo& server, std::ostream* out) { *out << server.host << ":" << server.port; }
}  // namespace zuva

namespace zvtest {

// Speed results and ends of re-fetches, in arrival order.
class RecordingSpeedReceiver : public zuva::ZvSpeedReceiver {
public:
    void speedFinished(int loss, int rtt) override {
        std::lock_guard<std::mutex> lock(mutex);
        speeds.emplace_back(loss, rtt);
    }
    void reGetFinished() override { ++reGets; }

    std::vector<std::pair<int, int>> speedResults() const {
        std::lock_guard<std::mutex> lock(mutex);
        return speeds;
    }
    size_t speedCount() const { return speedResults().size(); }

    std::atomic<int> reGets{0};

private:
    mutable std::mutex mutex;
    std::vector<std::pair<int, int>> speeds;
};

class MediaHelperTest : public orvane::localserver::MediaServerFixture {
protected:
    static constexpr const char* kOrganizationKey = "0123456789abcdef0123456789abcdef";
    static constexpr int kVersionNumber = 6;
    static constexpr int kShortWaitMs = 400;
    static constexpr milliseconds kRunLimit{30000};

    void SetUp() override;
    void TearDown() override;

    // Logs the signalling facade in as the user and joins the room when one is given.
    void login(const std::string& userId, const std::string& roomId = std::string());
    // The engine's periods (fixed at its first use in the process): the product's by default.
    virtual avetest::EngineTimings engineTimings() const { return avetest::EngineTimings(); }
    // The helper's timings (it is made once per process, after this): short ones by default.
    virtual zuva::ZvMediaHelper::Timings helperTimings() const { return shortTimings(); }
    // Quick tests: short retries and speed-test waits, bursts of one second.
    static zuva::ZvMediaHelper::Timings shortTimings();
    // "http://127.0.0.1:<port>", the server's media web service.
    std::string serviceUrl() const { return url(""); }
    // The relays as the list names them.
    zuva::ZvServerList relays() const;
    zuva::ZvServerInfo relay(int index) const;
    static std::string rtmp(const std::string& host) { return "rtmp://" + host + ":1935/live"; }
    // Waits until the helper has taken a server-list reply with the given publish list.
    bool waitReceivedPublish(const zuva::ZvServerList& expected, milliseconds limit = kWaitLimit) const;
    bool waitSpeedIdle(milliseconds limit = kRunLimit) const;
    // Waits until the receiver has heard n speed results.
    bool waitSpeedResults(size_t n, milliseconds limit = kRunLimit) const;

    zuva::ZvMediaHelper* helper = nullptr;
    MediaLogCapture mediaLog;
    RecordingSpeedReceiver receiver;
    CountingReceipt loggedIn;
    CountingReceipt joined;
};

std::string hostsText(const zuva::ZvServerList& list);
std::string addressText(const zuva::ZvAddressList& list);

}  // namespace zvtest
