/*
 * Keeps track of play workers from their start until they are destroyed. A worker enters the table
 * as it starts, gets its controls there under the lock, and leaves through a take. take and
 * takeAll move it to the retiring set, where it still counts as present until retire has destroyed
 * it outside the lock; a failed worker leaves without that stage. The wish for no video is kept by
 * id apart from the workers, so it can come before the play does.
 */
#include "private/playregistry.h"

#include "private/zvplaythread.h"

namespace zuva {

namespace {

// A worker whose start failed (or whose run ended): it reports nothing more.
bool hasFailed(const ZvThread& worker) { return !worker.isRunning() || (worker.isInit() && !worker.isSuccess()); }

}  // namespace

bool PlayRegistry::reconnectRunning(const std::string& id, ZvPlayThread*& failed) {
    failed = nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    auto running = table.find(id);
    if (running == table.end()) return false;
    if (!hasFailed(*running->second)) {
        // Called under the lock, so no other thread can take the worker out and destroy it
        // meanwhile.
        running->second->reconnetPlay();
        return true;
    }
    // Its start failed and its clean-up has not come yet: a new start takes its place.
    failed = running->second;
    table.erase(running);
    return false;
}

void PlayRegistry::start(const std::string& id, ZvPlayThread* worker, const ZvMediaProfile& profile) {
    std::lock_guard<std::mutex> lock(mutex);
    // An older worker under this id would be overwritten without being stopped or handed back, so
    // the id must be out of the table first.
    table[id] = worker;
    // Applied before startPlay, so the worker already knows when it starts that its video is off.
    if (videoOff.count(id)) worker->setEnablePlayVideo(false);
    worker->startPlay(profile);
}

void PlayRegistry::setVideo(const std::string& id, bool on) {
    std::lock_guard<std::mutex> lock(mutex);
    if (on) {
        videoOff.erase(id);
    } else {
        videoOff.insert(id);
    }
    auto found = table.find(id);
    if (found != table.end()) found->second->setEnablePlayVideo(on);
}

bool PlayRegistry::withPlay(const std::string& id, const Control& control) {
    std::lock_guard<std::mutex> lock(mutex);
    auto found = table.find(id);
    if (found == table.end()) return false;
    control(*found->second);
    return true;
}

void PlayRegistry::forEach(const EachControl& control) {
    std::lock_guard<std::mutex> lock(mutex);
    for (auto& entry : table) control(entry.first, *entry.second);
}

ZvPlayThread* PlayRegistry::take(const std::string& id) {
    std::lock_guard<std::mutex> lock(mutex);
    auto found = table.find(id);
    if (found == table.end()) return nullptr;
    ZvPlayThread* worker = found->second;
    // Both moves happen under one lock, so isEmpty cannot see a moment when the worker is in
    // neither place.
    retiring.insert(worker);
    table.erase(found);
    videoOff.erase(id);
    return worker;
}

std::map<std::string, ZvPlayThread*> PlayRegistry::takeAll() {
    std::lock_guard<std::mutex> lock(mutex);
    std::map<std::string, ZvPlayThread*> taken;
    taken.swap(table);
    videoOff.clear();
    for (auto& entry : taken) retiring.insert(entry.second);
    return taken;
}

ZvPlayThread* PlayRegistry::takeFailed(const std::string& id) {
    std::lock_guard<std::mutex> lock(mutex);
    auto found = table.find(id);
    // The failure is checked again here: a healthy worker that has since taken the id stays in the
    // table.
    if (found == table.end() || !hasFailed(*found->second)) return nullptr;
    ZvPlayThread* worker = found->second;
    // videoOff is left as it is, so a new start of the id still begins without video.
    table.erase(found);
    return worker;
}

void PlayRegistry::retire(ZvPlayThread* worker) {
    if (!worker) return;
    stopAndDestroy(worker);
    std::lock_guard<std::mutex> lock(mutex);
    // Erased only after the destruction, so isEmpty stays false until the worker is really gone.
    retiring.erase(worker);
}

bool PlayRegistry::isEmpty() {
    std::lock_guard<std::mutex> lock(mutex);
    return table.empty() && retiring.empty();
}

size_t PlayRegistry::count() {
    std::lock_guard<std::mutex> lock(mutex);
    return table.size() + retiring.size();
}

}  // namespace zuva
