#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>

#include "private/zvserverinfo.h"
#include "private/zvstreamtimings.h"
#include "zvmediaprofile.h"

namespace zuva {

// How a stream worker finds a media server: at set-up it waits a little for a server list and
// tries its first servers one after another; after a disconnect it moves the stream to the first
// of them that takes it, and has the lists fetched again when none does. Every wait ends at once
// when the worker stops. It also keeps the host of the server in use.
class ZvStreamServers {
public:
    // At most this many servers of a list are tried in one go.
    static constexpr size_t kMaxAttempts = 3;
    // The arguments of the server re-fetch after a reconnect found no server.
    static constexpr int kReGetType = 2;
    static constexpr int kReGetLoss = 0;

    enum class Outcome {
        Connected,  // a server took the stream (chosen)
        AllFailed,  // every server tried refused
        NoServers,  // the list stayed empty
        Stopped,    // the worker is stopping
    };
    // The engine's result for one server (0: taken).
    using Attempt = std::function<int(const ZvServerInfo& server)>;
    // Called after a refusal, before the gap to the next server.
    using Refused = std::function<void(const ZvServerInfo& server, int result)>;

    // The timings must outlive this object; readList gives the current list.
    // stopping tells whether the worker is stopping; pauseFor(ms) waits ms or until the stop, false
    // when stopping.
    ZvStreamServers(std::function<ZvServerList()> readList, std::function<bool()> stopping,
                    std::function<bool(int)> pauseFor, const ZvStreamTimings& timings);

    // Waits up to listPolls x listPollMs for a list, then tries its first servers,
    // setUpAttemptGapMs apart.
    Outcome connect(const Attempt& attempt, const Refused& refused, ZvServerInfo& chosen) const;
    // Waits while the media helper fetches the lists, then tries the first servers,
    // reconnectAttemptGapMs apart, each once the network is up. When all refuse, the lists are
    // fetched again (AllFailed).
    Outcome move(const Attempt& attempt, const Refused& refused, ZvServerInfo& chosen) const;

    // Sleeps ms milliseconds; false (early) once the worker is stopping.
    bool pause(int ms) const;
    // Sleeps in steps of ms while busy() holds; false once the worker is stopping.
    bool waitWhile(const std::function<bool()>& busy, int ms) const;
    static size_t attemptCount(size_t listSize);

    // The host of the server the stream uses ("" while none): the worker sets it, engine events
    // and callers read it while a move replaces it.
    std::string address() const;
    void setAddress(const std::string& host);

    // Whether an engine disconnect event (its video and audio ids) is one of the stream of
    // mediaType with the ids ownVid and ownAid: each id the stream has must match.
    static bool isDisconnectOf(MediaType mediaType, unsigned videoId, unsigned audioId, unsigned ownVid,
                               unsigned ownAid);

private:
    Outcome tryServers(const ZvServerList& list, bool reconnecting, int gapMs, const Attempt& attempt,
                       const Refused& refused, ZvServerInfo& chosen) const;

    const std::function<ZvServerList()> readList;
    const std::function<bool()> stopping;
    const std::function<bool(int)> pauseFor;
    const ZvStreamTimings& timings;

    mutable std::mutex addressMutex;
    std::string host;
};

}  // namespace zuva
