#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "private/cfullspeed.h"
#include "private/zvserverinfo.h"
#include "private/zvserverlists.h"

namespace zuva {

// One server's speed-test result.
struct ZvSpeedServer {
    std::string ip;
    int32_t port = 0;
    int32_t loss = 0;    // percent
    int32_t jitter = 0;  // ms
    int32_t rtt = 0;     // ms
};

// Loss, then round trip, then jitter, each smaller first.
bool speedLessThan(const ZvSpeedServer& a, const ZvSpeedServer& b);
// Sorted by speedLessThan; results equal in all three keep their order.
void sortSpeedResults(std::vector<ZvSpeedServer>& results);
// [{"ip","jitter","loss","port","rtt"}...] compact, in result order.
std::string speedResultsJson(const std::vector<ZvSpeedServer>& results);

// A test of this many seconds or more probes only the first kRankedHostLimit distinct hosts.
constexpr int kAllHostsBelowSeconds = 3;
constexpr size_t kRankedHostLimit = 5;
// The test's candidates: the distinct hosts of the ordered publish list, then of the ordered play
// list, each with the port of its first entry.
std::list<stServer> speedCandidates(const ZvServerSet& ordered, int seconds);

// The three reorders of a test, from the lists as their getters give them:
// after the probe, the entries of the answering hosts in round-trip order (RTMP addresses by
// substring of the host);
ZvServerSet orderAfterProbe(const ZvServerSet& current, const std::list<stServer>& ranked);
// after one server's bursts, its entries to the front when loss is 0, else to the end;
ZvServerSet orderAfterServer(const ZvServerSet& current, const std::string& host, int loss);
// at the end, the entries of the sorted results' hosts first, then the rest in their order.
ZvServerSet orderAtEnd(const ZvServerSet& current, const std::vector<ZvSpeedServer>& sorted);

// The speed test's result handler: keeps the results and reorders the server lists on the test's
// send thread. When the run is over it sorts the results and reorders once more (unless the test
// was stopped) and then tells its owner through `ended(stopped)`, which must not stop the engine
// on this thread.
class CFullSpeedCallBackEx : public CFullSpeedCallBack {
public:
    CFullSpeedCallBackEx(ZvServerLists& lists, std::function<bool()> stopped, std::function<void(bool)> ended);

    void OnOneServerFinished(const std::string& host, int port, int rtt, int loss, int jitter, int up,
                             int down) override;
    void OnAllServerFinished() override;
    void OnFirstTest(std::list<stServer> servers) override;

    void clearResults();
    std::vector<ZvSpeedServer> results() const;

private:
    ZvServerLists& lists;
    const std::function<bool()> stopped;
    const std::function<void(bool)> ended;
    mutable std::mutex mutex;
    std::vector<ZvSpeedServer> results_;
};

}  // namespace zuva
