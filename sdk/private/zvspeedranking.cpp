/*
 * Ranks media servers by speed-test results and applies the ranking to the shared server lists.
 * speedCandidates() picks the hosts to test, and the three orderAfter/orderAtEnd functions are
 * pure: each takes a snapshot of the lists and returns new ones. The callback class ties them to
 * the test's stages: a first order after the probe, a small move as each server finishes, and a
 * full order at the end. It passes them to ZvServerLists::reorder(), which runs them under the
 * lists' lock, while its own mutex guards only the collected results.
 */
#include "private/zvspeedranking.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "Sdk/utils/jsonutil.h"
#include "Sdk/utils/stdoutline.h"
#include "private/zvmedialog.h"

namespace zuva {

namespace {

bool containsHost(const std::string& address, const std::string& host) {
    return address.find(host) != std::string::npos;
}

// Returns copies, so the callers below can change the list while they go through the matches.
template <class List, class Matches>
List entriesOf(const List& list, Matches matches) {
    List out;
    for (const auto& entry : list) {
        if (matches(entry)) out.push_back(entry);
    }
    return out;
}

// The entries matching `matches` leave the list and come back at the front (or the end).
template <class List, class Matches>
void moveEntries(List& list, bool toFront, Matches matches) {
    // Matches moved to the front come out reversed: b:1, a:1, a:2 with host a becomes a:2, a:1,
    // b:1. Moved to the end they keep their order. remove() drops every equal entry, so duplicates
    // of a moved entry shrink to one.
    for (const auto& entry : entriesOf(list, matches)) {
        list.remove(entry);
        if (toFront) {
            list.push_front(entry);
        } else {
            list.push_back(entry);
        }
    }
}

// Appends the matching entries of `from` to `to` unless already there; removes them from `rest`.
template <class List, class Matches>
void takeInto(List& to, List& rest, const List& from, Matches matches) {
    for (const auto& entry : entriesOf(from, matches)) {
        // The check keeps an entry from being added twice when it is repeated in `from` or when
        // two results name the same host.
        if (std::find(to.begin(), to.end(), entry) == to.end()) to.push_back(entry);
        rest.remove(entry);
    }
}

}  // namespace

// A strict order, as std::stable_sort requires: full equality gives false. Loss outweighs
// everything after it, so loss 0 with rtt 80 comes before loss 1 with rtt 20.
bool speedLessThan(const ZvSpeedServer& a, const ZvSpeedServer& b) {
    if (a.loss != b.loss) return a.loss < b.loss;
    if (a.rtt != b.rtt) return a.rtt < b.rtt;
    return a.jitter < b.jitter;
}

void sortSpeedResults(std::vector<ZvSpeedServer>& results) {
    std::stable_sort(results.begin(), results.end(), speedLessThan);
}

std::string speedResultsJson(const std::vector<ZvSpeedServer>& results) {
    Json::Value array(Json::arrayValue);
    for (const ZvSpeedServer& result : results) {
        Json::Value entry(Json::objectValue);
        entry["ip"] = result.ip;
        entry["port"] = result.port;
        entry["loss"] = result.loss;
        entry["jitter"] = result.jitter;
        entry["rtt"] = result.rtt;
        array.append(entry);
    }
    return json::write(array);
}

std::list<stServer> speedCandidates(const ZvServerSet& ordered, int seconds) {
    std::list<stServer> candidates;
    std::set<std::string> seen;
    // A 2-second test takes every distinct host, a 3-second one stops at five.
    const size_t limit = seconds < kAllHostsBelowSeconds ? SIZE_MAX : kRankedHostLimit;
    for (const ZvServerList* list : {&ordered.publish, &ordered.play}) {
        for (const ZvServerInfo& server : *list) {
            if (candidates.size() >= limit) return candidates;
            // Compares hosts without their ports, and publish is read first, so its port wins:
            // publish a:1 with play a:2, b:3 gives a:1, b:3.
            if (!seen.insert(server.host).second) continue;
            stServer candidate;
            candidate.host = server.host;
            candidate.port = server.port;
            candidates.push_back(candidate);
        }
    }
    return candidates;
}

// Entries of hosts that are not in `ranked` are left out of the result, unlike in the two later
// reorders. An empty `ranked` therefore gives three empty lists, for which the setters' rules for
// empty lists apply.
ZvServerSet orderAfterProbe(const ZvServerSet& current, const std::list<stServer>& ranked) {
    ZvServerSet next;
    for (const stServer& server : ranked) {
        const auto sameHost = [&](const ZvServerInfo& entry) { return entry.host == server.host; };
        for (const ZvServerInfo& entry : entriesOf(current.play, sameHost)) next.play.push_back(entry);
        for (const ZvServerInfo& entry : entriesOf(current.publish, sameHost)) next.publish.push_back(entry);
        for (const std::string& address :
             entriesOf(current.rtmp, [&](const std::string& a) { return containsHost(a, server.host); })) {
            next.rtmp.push_back(address);
        }
    }
    return next;
}

ZvServerSet orderAfterServer(const ZvServerSet& current, const std::string& host, int loss) {
    // Starts from the full lists, so untested hosts stay in and keep their order among themselves.
    // Servers that finish without loss go to the front in turn, which puts the latest one first
    // until the final sort.
    ZvServerSet next = current;
    const bool toFront = loss == 0;
    const auto sameHost = [&](const ZvServerInfo& entry) { return entry.host == host; };
    moveEntries(next.play, toFront, sameHost);
    moveEntries(next.publish, toFront, sameHost);
    moveEntries(next.rtmp, toFront, [&](const std::string& address) { return containsHost(address, host); });
    return next;
}

ZvServerSet orderAtEnd(const ZvServerSet& current, const std::vector<ZvSpeedServer>& sorted) {
    ZvServerSet next;
    // Starts as everything and loses what takeInto() places, so the remainder can be appended
    // without losing a host. With play a:1, b:1, c:1 and results sorted c, a, the new list is c:1,
    // a:1, b:1.
    ZvServerSet rest = current;
    for (const ZvSpeedServer& result : sorted) {
        const auto sameHost = [&](const ZvServerInfo& entry) { return entry.host == result.ip; };
        takeInto(next.play, rest.play, current.play, sameHost);
        takeInto(next.publish, rest.publish, current.publish, sameHost);
        takeInto(next.rtmp, rest.rtmp, current.rtmp,
                 [&](const std::string& address) { return containsHost(address, result.ip); });
    }
    // Written before the remainder is appended, so the counts are the untested and the ranked
    // publish entries.
    writeStdoutLine("publish list:" + std::to_string(rest.publish.size()) + " " + std::to_string(next.publish.size()));
    next.play.insert(next.play.end(), rest.play.begin(), rest.play.end());
    next.publish.insert(next.publish.end(), rest.publish.begin(), rest.publish.end());
    next.rtmp.insert(next.rtmp.end(), rest.rtmp.begin(), rest.rtmp.end());
    return next;
}

// `lists` is kept by reference and must outlive this handler.
CFullSpeedCallBackEx::CFullSpeedCallBackEx(ZvServerLists& lists, std::function<bool()> stopped,
                                           std::function<void(bool)> ended)
    : lists(lists), stopped(std::move(stopped)), ended(std::move(ended)) {}

void CFullSpeedCallBackEx::OnFirstTest(std::list<stServer> servers) {
    for (const stServer& server : servers) {
        const std::string line = server.host + ":" + std::to_string(server.port) +
                                 " send:" + std::to_string(server.sendTime) +
                                 " recv:" + std::to_string(server.recvTime);
        writeStdoutLine(line);
        ZV_MEDIA_LOG(line);
    }
    // Publish goes first so that, when no play entry matches an answering host, the play list is
    // filled from the newly ordered publish hosts.
    lists.reorder(ZvServerLists::SetOrder::PublishFirst,
                  [&](const ZvServerSet& current) { return orderAfterProbe(current, servers); });
}

void CFullSpeedCallBackEx::OnOneServerFinished(const std::string& host, int port, int rtt, int loss, int jitter, int up,
                                               int down) {
    writeStdoutLine(host + ":" + std::to_string(port) + " rtt:" + std::to_string(rtt) +
                    "ms, loss:" + std::to_string(loss) + "%, jitter:" + std::to_string(jitter) +
                    "ms, up:" + std::to_string(up) + "kbps, down:" + std::to_string(down) + "kbps ");
    ZV_MEDIA_LOG(host + ":" + std::to_string(port) + " rtt:" + std::to_string(rtt) + " loss:" + std::to_string(loss) +
                 " down:" + std::to_string(down) + " up:" + std::to_string(up));
    // A negative loss would sort ahead of 0 as the best result; as 100 it ranks among the worst,
    // and the server's entries go to the end. The lines logged above show the value as it came.
    if (loss < 0) loss = 100;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The fields follow ZvSpeedServer's order (loss, jitter, rtt), not the parameters' order
        // (rtt, loss, jitter). All are integers, so the compiler would not notice a swap.
        results_.push_back({host, port, loss, jitter, rtt});
    }
    // Called after the results' lock is released, so the two locks are not held together.
    lists.reorder(ZvServerLists::SetOrder::PlayFirst,
                  [&](const ZvServerSet& current) { return orderAfterServer(current, host, loss); });
}

void CFullSpeedCallBackEx::OnAllServerFinished() {
    writeStdoutLine("stop all");
    ZV_MEDIA_LOG("stop all");
    // Asked once, so that the decision to reorder and the value given to `ended` agree even if a
    // stop arrives in between.
    const bool wasStopped = stopped();
    if (!wasStopped) {
        std::vector<ZvSpeedServer> sorted;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Sorts the member itself, so results() answers in ranked order from here on; after a
            // stopped run it stays in finishing order. The copy lets the reorder run without this
            // lock.
            sortSpeedResults(results_);
            sorted = results_;
        }
        lists.reorder(ZvServerLists::SetOrder::PlayFirst,
                      [&](const ZvServerSet& current) { return orderAtEnd(current, sorted); });
    }
    // Comes last and with no lock held, so the owner can call results() from it and finds the
    // lists already in their final order.
    ended(wasStopped);
}

// Results pile up across runs, since nothing else in this class empties them; without a clear
// before the next test, old entries would be ranked with the new ones.
void CFullSpeedCallBackEx::clearResults() {
    std::lock_guard<std::mutex> lock(mutex);
    results_.clear();
}

std::vector<ZvSpeedServer> CFullSpeedCallBackEx::results() const {
    std::lock_guard<std::mutex> lock(mutex);
    return results_;
}

}  // namespace zuva
