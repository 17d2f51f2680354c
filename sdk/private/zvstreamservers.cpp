/*
 * Finds a media server for a stream by offering the entries of a server list, in list order, to
 * the caller's attempt callback until one gives 0. connect() first polls for a list and move()
 * first waits for a running fetch; both then go through tryServers(). The stopping callback is
 * asked around each wait, so a stop ends the search with Stopped. The host has its own mutex and
 * is not written by the search: the caller stores it with setAddress().
 */
#include "private/zvstreamservers.h"

#include <algorithm>
#include <utility>

#include "private/zvmediahelper.h"
#include "private/zvthread.h"

namespace zuva {

ZvStreamServers::ZvStreamServers(std::function<ZvServerList()> readList, std::function<bool()> stopping,
                                 std::function<bool(int)> pauseFor, const ZvStreamTimings& timings)
    : readList(std::move(readList)), stopping(std::move(stopping)), pauseFor(std::move(pauseFor)), timings(timings) {}

// A list of 5 gives 3 attempts, a list of 2 gives 2 and an empty one gives 0.
size_t ZvStreamServers::attemptCount(size_t listSize) { return std::min(listSize, kMaxAttempts); }

std::string ZvStreamServers::address() const {
    std::lock_guard<std::mutex> lock(addressMutex);
    return host;
}

void ZvStreamServers::setAddress(const std::string& given) {
    std::lock_guard<std::mutex> lock(addressMutex);
    host = given;
}

bool ZvStreamServers::isDisconnectOf(MediaType mediaType, unsigned videoId, unsigned audioId, unsigned ownVid,
                                     unsigned ownAid) {
    // A type that is neither audio-only nor video-only needs both ids to match. With own ids 7 and
    // 9, an event with 7 and 4 matches a video-only stream, whose audio id is not compared, but
    // not a stream with both.
    const bool hasVideo = mediaType != MediaType_Audio;
    const bool hasAudio = mediaType != MediaType_Video;
    if (videoId != ownVid && audioId != ownAid) return false;
    if (hasVideo && videoId != ownVid) return false;
    if (hasAudio && audioId != ownAid) return false;
    return true;
}

bool ZvStreamServers::pause(int ms) const {
    if (stopping()) return false;
    // Asked again after the wait, because a stop can arrive just as the wait runs out.
    return pauseFor(ms) && !stopping();
}

bool ZvStreamServers::waitWhile(const std::function<bool()>& busy, int ms) const {
    while (busy()) {
        if (!pause(ms)) return false;
    }
    return !stopping();
}

ZvStreamServers::Outcome ZvStreamServers::connect(const Attempt& attempt, const Refused& refused,
                                                  ZvServerInfo& chosen) const {
    ZvServerList list = readList();
    // A list that is there at once costs no wait; with the default timings an empty one is polled
    // for about 3 seconds (30 x 100 ms).
    for (int poll = 0; list.empty() && poll < timings.listPolls; ++poll) {
        if (!pause(timings.listPollMs)) return Outcome::Stopped;
        list = readList();
    }
    if (list.empty()) list = readList();
    if (list.empty()) return Outcome::NoServers;
    return tryServers(list, false, timings.setUpAttemptGapMs, attempt, refused, chosen);
}

ZvStreamServers::Outcome ZvStreamServers::move(const Attempt& attempt, const Refused& refused,
                                               ZvServerInfo& chosen) const {
    ZvMediaHelper* helper = ZvMediaHelper::getInstance();
    if (!waitWhile([helper] { return helper->isGetServers(); }, timings.reconnectPollMs)) return Outcome::Stopped;
    const ZvServerList list = readList();
    if (list.empty()) return Outcome::NoServers;
    const Outcome outcome = tryServers(list, true, timings.reconnectAttemptGapMs, attempt, refused, chosen);
    // Only a round in which servers refused asks for new lists; NoServers and Stopped leave them
    // as they are.
    if (outcome == Outcome::AllFailed) helper->reGetServers(kReGetType, kReGetLoss);
    return outcome;
}

ZvStreamServers::Outcome ZvStreamServers::tryServers(const ZvServerList& list, bool reconnecting, int gapMs,
                                                     const Attempt& attempt, const Refused& refused,
                                                     ZvServerInfo& chosen) const {
    ZvMediaHelper* helper = ZvMediaHelper::getInstance();
    size_t left = attemptCount(list.size());
    for (auto server = list.begin(); server != list.end() && left > 0; ++server, --left) {
        if (stopping()) return Outcome::Stopped;
        if (reconnecting && !waitWhile([helper] { return !helper->isNetworkConnected(); }, timings.reconnectPollMs)) {
            return Outcome::Stopped;
        }
        const int result = attempt(*server);
        if (result == 0) {
            // Taken: the caller releases the stream when it is stopping by now.
            chosen = *server;
            // This is the one path that fills chosen, so Stopped from here comes with a taken
            // server, while the other Stopped returns leave chosen untouched.
            return stopping() ? Outcome::Stopped : Outcome::Connected;
        }
        // A set-up attempt is cleaned up even when stopping; a move then ends silently.
        if (reconnecting && stopping()) return Outcome::Stopped;
        refused(*server, result);
        // The gap also follows the last refusal: three refusals 1000 ms apart take at least 3
        // seconds before AllFailed.
        if (!pause(gapMs)) return Outcome::Stopped;
    }
    return Outcome::AllFailed;
}

}  // namespace zuva
