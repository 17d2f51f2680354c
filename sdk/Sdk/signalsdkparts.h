#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "Sdk/signaltimings.h"

namespace zuva {

class Httper;
class LogManagerBase;
class ZuvaLog;
class ZvSignalSdk;

// The signalling SDK's composition: the HTTP client, the event log, the signal manager, the server
// selection and the room managers, each made on first use after the parts it depends on, and
// stopped in the reverse order. The parts' getInstance() accessors hand out the members of the
// process's one owner; the parts get their collaborators and timings from here.
//
// Each part is made on its first use, not with the owner: a process that only logs starts no
// signalling threads, and a test's own server selection is not replaced by the process's one.
class SignalSdkParts {
public:
    // Sets the timings the parts are made with; false (nothing changes) once one of them was made.
    static bool configure(const SignalSdkTimings& timings);

    // The parts of the process's ZvSdkOwner (zvsdkowner.h), which destroys them after the media
    // SDK's; a program without an owner stops with a message.
    static SignalSdkParts& process();
    // The process's parts while its owner exists, else null.
    static SignalSdkParts* existing();

    // Made by the process's ZvSdkOwner; makes no part by itself. Its destruction shuts the parts
    // down and destroys them, the facade first and the HTTP client last.
    SignalSdkParts();
    ~SignalSdkParts();
    SignalSdkParts(const SignalSdkParts&) = delete;
    SignalSdkParts& operator=(const SignalSdkParts&) = delete;

    // The timings the parts are made with; no configure() counts after the first call.
    const SignalSdkTimings& timings();

    // The public facade (ZvSignalSdk::getInstance()).
    ZvSignalSdk& facade();
    Httper& http();
    // After the HTTP client, which its upload workers use.
    ZuvaLog& eventLog();
    // After the event log, which its events go to.
    SignalManager& signal();
    // After the HTTP client, which its select requests and probes use.
    NetManager& net();
    // The event log if it was made, else null.
    ZuvaLog* madeEventLog() const { return logPart.load(); }

    // The facade's own part (made by the facade): its republishing is stopped first.
    void facadeMade(ZvSignalSdkPrivate& part) { facadePart = &part; }
    // A facade call begins and ends: shutDown() waits for the calls under way before it destroys
    // the managers they use.
    void enterCall();
    void leaveCall();

    enum class RoomManagers { made, existed, ended };
    // Makes the room managers in the order connect, user, chat, remote call, package, stream,
    // room state (each may reach the ones before it through ZuvaSDKManager), and the log listener
    // list; the connect manager over the process's server selection and signal manager. Only once,
    // and never after endRoomManagers().
    RoomManagers makeRoomManagers();
    // Stops the connect manager, then destroys the managers in reverse order of creation (each
    // joins its threads); none is made after it. False when there were none.
    bool endRoomManagers();

    // Mutes the log listeners, refuses new facade calls and waits for those under way, stops the
    // facade's republishing, then stops the parts in the reverse order of their making: the room
    // managers, the server selection's loading threads, the signal manager's transports, worker and
    // timers, and last the event log's timers and upload workers (the media SDK, which logs from its
    // threads, is stopped before). Idempotent; a second caller returns once the first one's stop
    // has ended.
    void shutDown();

private:
    struct Managers;

    // Makes a part once with make(), and stops it with stop() when it was made during shutDown().
    template <typename Part, typename Make, typename Stop>
    Part& madeOnce(std::once_flag& made, std::atomic<Part*>& part, Make make, Stop stop);

    std::atomic<ZvSignalSdkPrivate*> facadePart{nullptr};
    std::mutex callsMutex;
    std::condition_variable callsEnded;
    int callsUnderWay = 0;  // guarded by callsMutex
    std::once_flag timingsTaken;
    SignalSdkTimings madeWith;
    std::once_flag httpMade;
    std::atomic<Httper*> httpPart{nullptr};
    std::once_flag logMade;
    std::atomic<ZuvaLog*> logPart{nullptr};
    std::once_flag signalMade;
    std::atomic<SignalManager*> signalPart{nullptr};
    std::once_flag netMade;
    std::atomic<NetManager*> netPart{nullptr};
    std::once_flag facadeObjectMade;
    std::atomic<ZvSignalSdk*> facadeObject{nullptr};
    std::mutex managersMutex;
    std::unique_ptr<Managers> managers;  // guarded by managersMutex
    std::unique_ptr<LogManagerBase> logListeners;  // guarded by managersMutex
    bool managersEnded = false;          // guarded by managersMutex
    std::atomic<bool> stopping{false};
    std::once_flag stopped;
};

}  // namespace zuva
