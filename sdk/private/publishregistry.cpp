/*
 * Holds the publish workers and, beside them, plain id lists for how far each publish has got. A
 * worker enters the table as it starts, moves to the retiring map when taken, and is forgotten
 * once retire has destroyed it; reporter uses these two maps to tell whose result has come in. An
 * announcement goes from pending to live when its receipt confirms it, or is dropped before that.
 * The lists are independent of the table: taking a worker out changes neither the started, the
 * pending nor the live ids, so the caller updates those itself.
 */
#include "private/publishregistry.h"

#include <algorithm>

#include "private/zvpublishthread.h"

namespace zuva {

ZvPublishThread* PublishRegistry::start(const std::string& id, ZvPublishThread* worker, const ZvMediaProfile& profile) {
    std::lock_guard<std::mutex> lock(mutex);
    // For a new id the lookup creates a null entry, so replaced is null when there was no earlier
    // worker.
    ZvPublishThread*& entry = table[id];
    ZvPublishThread* replaced = entry;
    entry = worker;
    // Started with the lock still held: a first report that comes at once waits in reporter until
    // the entry is complete.
    worker->startPublish(profile);
    // An id started twice is listed twice; forgetStarted removes every copy.
    startedIds.push_back(id);
    // Everything but a pure video publish counts as carrying audio. The id stays until the next
    // such start replaces it, even after its worker is taken out.
    if (profile.mediaType() != MediaType_Video) audioId = id;
    return replaced;
}

bool PublishRegistry::has(const std::string& id) {
    std::lock_guard<std::mutex> lock(mutex);
    return table.count(id) > 0;
}

bool PublishRegistry::withPublish(const std::string& id, const Control& control) {
    std::lock_guard<std::mutex> lock(mutex);
    auto found = table.find(id);
    if (found == table.end()) return false;
    control(*found->second);
    return true;
}

void PublishRegistry::forEach(const Control& control) {
    std::lock_guard<std::mutex> lock(mutex);
    for (auto& entry : table) control(*entry.second);
}

// description is written only when the answer is Publish; otherwise it stays as the caller passed
// it.
PublishRegistry::Reporter PublishRegistry::reporter(const std::string& id, std::string& description) {
    std::lock_guard<std::mutex> lock(mutex);
    if (retiring.count(id) > 0) return Reporter::Retiring;
    auto found = table.find(id);
    if (found == table.end()) return Reporter::None;
    // The worker reports on its own thread, so it is alive meanwhile.
    description = found->second->streamJson();
    return Reporter::Publish;
}

ZvPublishThread* PublishRegistry::take(const std::string& id) {
    std::lock_guard<std::mutex> lock(mutex);
    auto found = table.find(id);
    if (found == table.end()) return nullptr;
    ZvPublishThread* worker = found->second;
    // Entered here and erased from the table under one lock, so a report arriving meanwhile finds
    // the id in one map or the other and never gets None.
    retiring[id] = worker;
    table.erase(found);
    return worker;
}

std::map<std::string, ZvPublishThread*> PublishRegistry::takeAll() {
    std::lock_guard<std::mutex> lock(mutex);
    std::map<std::string, ZvPublishThread*> taken;
    taken.swap(table);
    for (auto& entry : taken) retiring[entry.first] = entry.second;
    return taken;
}

void PublishRegistry::retire(const std::string& id, ZvPublishThread* worker) {
    stopAndDestroy(worker);
    std::lock_guard<std::mutex> lock(mutex);
    auto found = retiring.find(id);
    // The id may have been started and taken again while this worker was stopping. The entry then
    // belongs to the later worker, and comparing the pointers leaves it in place.
    if (found != retiring.end() && found->second == worker) retiring.erase(found);
}

size_t PublishRegistry::count() {
    std::lock_guard<std::mutex> lock(mutex);
    // Workers being retired are not counted here.
    return table.size();
}

void PublishRegistry::forgetStarted(const std::string& id) {
    std::lock_guard<std::mutex> lock(mutex);
    startedIds.remove(id);
}

void PublishRegistry::clearStarted() {
    std::lock_guard<std::mutex> lock(mutex);
    startedIds.clear();
}

bool PublishRegistry::isStarted(const std::string& id) {
    std::lock_guard<std::mutex> lock(mutex);
    return std::find(startedIds.begin(), startedIds.end(), id) != startedIds.end();
}

std::string PublishRegistry::audioPublishId() {
    std::lock_guard<std::mutex> lock(mutex);
    return audioId;
}

void PublishRegistry::markPending(const std::string& id) {
    std::lock_guard<std::mutex> lock(mutex);
    pendingIds.insert(id);
}

void PublishRegistry::dropPending(const std::string& id) {
    std::lock_guard<std::mutex> lock(mutex);
    pendingIds.erase(id);
}

bool PublishRegistry::takePending(const std::string& id) {
    std::lock_guard<std::mutex> lock(mutex);
    // erase returns 1 or 0, so of two threads that take the same id only one gets true.
    return pendingIds.erase(id) > 0;
}

bool PublishRegistry::confirmPending(const std::string& id) {
    std::lock_guard<std::mutex> lock(mutex);
    // After markPending and dropPending of an id, a late receipt finds 0 entries to erase, and the
    // id does not turn live.
    if (pendingIds.erase(id) == 0) return false;
    addLiveLocked(id);
    return true;
}

ReceiptListener* PublishRegistry::keepReceipt(std::unique_ptr<ReceiptListener> receipt) {
    std::lock_guard<std::mutex> lock(mutex);
    receipts.push_back(std::move(receipt));
    // The pointer stays good while other receipts come and go, since the list holds owners and not
    // the objects themselves.
    return receipts.back().get();
}

std::unique_ptr<ReceiptListener> PublishRegistry::releaseReceipt(const ReceiptListener* receipt) {
    std::lock_guard<std::mutex> lock(mutex);
    auto found =
        std::find_if(receipts.begin(), receipts.end(), [&](const auto& kept) { return kept.get() == receipt; });
    if (found == receipts.end()) return nullptr;
    // Moved out before its list node is erased, so the receipt is not destroyed under the lock but
    // by whoever drops the returned owner.
    std::unique_ptr<ReceiptListener> answered = std::move(*found);
    receipts.erase(found);
    return answered;
}

size_t PublishRegistry::receiptCount() {
    std::lock_guard<std::mutex> lock(mutex);
    return receipts.size();
}

void PublishRegistry::addLive(const std::string& id) {
    std::lock_guard<std::mutex> lock(mutex);
    addLiveLocked(id);
}

// The caller holds the mutex, which is not recursive; locking again here would hang. An id already
// listed is not added twice.
void PublishRegistry::addLiveLocked(const std::string& id) {
    if (std::find(liveIds.begin(), liveIds.end(), id) == liveIds.end()) liveIds.push_back(id);
}

void PublishRegistry::removeLive(const std::string& id) {
    std::lock_guard<std::mutex> lock(mutex);
    liveIds.remove(id);
}

bool PublishRegistry::isLive(const std::string& id) {
    std::lock_guard<std::mutex> lock(mutex);
    return std::find(liveIds.begin(), liveIds.end(), id) != liveIds.end();
}

void PublishRegistry::forgetAnnouncements() {
    std::lock_guard<std::mutex> lock(mutex);
    // Receipts and started ids stay: a receipt can still be released later, but confirmPending
    // then returns false for its id.
    liveIds.clear();
    pendingIds.clear();
}

}  // namespace zuva
