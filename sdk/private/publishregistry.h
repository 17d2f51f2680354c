#pragma once

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "Sdk/v3/manager/receiptlistener.h"
#include "zvmediaprofile.h"

namespace zuva {

class ZvPublishThread;

// The publish workers by local media id and the state of their announcement: the started publishes
// and the one that carries the microphone, the announcements awaiting their receipt and those
// receipts, and the live ids (announced publishes, plays and previews whose stream is up).
//
// One lock guards it all. Under it a worker is only started or given a control (each queues work
// on the worker's thread or copies a value); workers are stopped and destroyed outside it, since
// their last reports take it.
class PublishRegistry {
public:
    using Control = std::function<void(ZvPublishThread&)>;
    // Whose report a worker's result is: a publish of the table, one being stopped, or no publish.
    enum class Reporter { Publish, Retiring, None };

    // Enters the worker and starts it in one step, so its first report finds it, and lists it as
    // started (as the microphone's publish when it carries audio). Hands back a worker the id had
    // before, for the caller to stop.
    ZvPublishThread* start(const std::string& id, ZvPublishThread* worker, const ZvMediaProfile& profile);
    bool has(const std::string& id);
    // Runs control on the id's worker; false when there is none.
    bool withPublish(const std::string& id, const Control& control);
    void forEach(const Control& control);
    // description: the stream description of a publish of the table.
    Reporter reporter(const std::string& id, std::string& description);

    // Take workers out of the table; they stay known as being stopped until retire(), so a report
    // they make meanwhile is ignored. Null or empty when there is none.
    ZvPublishThread* take(const std::string& id);
    std::map<std::string, ZvPublishThread*> takeAll();
    // Stops and destroys a worker taken out; not on the worker's own thread.
    void retire(const std::string& id, ZvPublishThread* worker);
    size_t count();

    void forgetStarted(const std::string& id);
    void clearStarted();
    bool isStarted(const std::string& id);
    std::string audioPublishId();

    void markPending(const std::string& id);
    void dropPending(const std::string& id);
    // Takes the id out of the pending announcements; false when it was not pending.
    bool takePending(const std::string& id);
    // A pending announcement answered: the id turns live in the same step, so a stop that dropped
    // it from the pending ones first never finds it live after its withdrawal. False when it was
    // not pending.
    bool confirmPending(const std::string& id);
    // Keeps a receipt until it has answered; hands back the kept one.
    ReceiptListener* keepReceipt(std::unique_ptr<ReceiptListener> receipt);
    // Hands back an answered receipt to be freed; null when not kept.
    std::unique_ptr<ReceiptListener> releaseReceipt(const ReceiptListener* receipt);
    size_t receiptCount();

    void addLive(const std::string& id);
    void removeLive(const std::string& id);
    bool isLive(const std::string& id);
    // Forgets the live ids and the pending announcements (log-out).
    void forgetAnnouncements();

private:
    void addLiveLocked(const std::string& id);

    std::mutex mutex;
    std::map<std::string, ZvPublishThread*> table;
    std::map<std::string, ZvPublishThread*> retiring;
    std::list<std::string> startedIds;
    std::string audioId;
    std::set<std::string> pendingIds;
    std::list<std::unique_ptr<ReceiptListener>> receipts;
    std::list<std::string> liveIds;
};

}  // namespace zuva
