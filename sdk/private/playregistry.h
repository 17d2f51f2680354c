#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "zvmediaprofile.h"

namespace zuva {

class ZvPlayThread;

// The play workers by remote media id. Plays start and stop on the media SDK's task pool only;
// other threads find a worker here to give it a control. One lock guards the table. Under it a
// worker is only started or given a control: a control queues work on the worker's thread or sets
// a flag, and a check's re-arm waits only for a check whose report never takes this lock. Workers
// are stopped and destroyed outside it, since their last reports take other locks.
class PlayRegistry {
public:
    using Control = std::function<void(ZvPlayThread&)>;
    using EachControl = std::function<void(const std::string& id, ZvPlayThread&)>;

    // A running play of the id gets a reconnect: true. One whose start failed is taken out and
    // handed back in failed, to be destroyed on another thread; then false, as when there is none.
    bool reconnectRunning(const std::string& id, ZvPlayThread*& failed);
    // Enters the worker and starts it in one step: the clean-up of a failed start, on another
    // thread, must find it started.
    void start(const std::string& id, ZvPlayThread* worker, const ZvMediaProfile& profile);

    // Runs control on the id's worker; false when there is none.
    bool withPlay(const std::string& id, const Control& control);
    // Video of the id's play on or off: given to its worker now, or at its start when it comes
    // later (the start may still wait for media ids). A stop of the id forgets it.
    void setVideo(const std::string& id, bool on);
    void forEach(const EachControl& control);

    // Take a worker out of the table for retire(); until then it counts as present. Null or empty
    // when there is none.
    ZvPlayThread* take(const std::string& id);
    std::map<std::string, ZvPlayThread*> takeAll();
    // Stops and destroys a worker of take() or takeAll(); on the task pool, or after the shut-down
    // has ended it.
    void retire(ZvPlayThread* worker);
    // Takes the id's worker out when its start failed (a stop or a new start may have replaced
    // it); it no longer counts as present and its taker destroys it.
    ZvPlayThread* takeFailed(const std::string& id);

    // True when no worker is in the table or being retired after a take.
    bool isEmpty();
    size_t count();

private:
    std::mutex mutex;
    std::map<std::string, ZvPlayThread*> table;
    std::set<ZvPlayThread*> retiring;
    std::set<std::string> videoOff;
};

}  // namespace zuva
