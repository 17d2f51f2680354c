/*
 * Keeps media ids as audio and video pairs in a queue behind one mutex and asks its owner for more
 * when the stock runs low. Pairs enter at the back through add and leave at the front through
 * getId. Requests go out after the lock scope has closed, so askForMore may itself call add
 * without a deadlock.
 */
#include "private/zvmediaidpool.h"

#include <string>

#include "private/zvmedialog.h"

namespace zuva {

ZvMediaIdPool::ZvMediaIdPool(std::function<void()> askForMore) : askForMore(std::move(askForMore)) {}

void ZvMediaIdPool::add(const std::list<unsigned int>& ids) {
    if (ids.size() % 2 != 0) {
        ZV_MEDIA_LOG("media ids: odd count " + std::to_string(ids.size()) + ", last id " + std::to_string(ids.back()) +
                     " dropped");
    }
    std::lock_guard<std::mutex> lock(mutex);
    for (auto it = ids.begin(); it != ids.end(); ++it) {
        const unsigned int audio = *it;
        // Ids 1, 2, 3 give the pair (1, 2); 3 then finds no partner, and the break keeps the
        // loop's own ++it from stepping past the end.
        if (++it == ids.end()) break;
        pairs.push_back(pair(audio, *it));
    }
}

int ZvMediaIdPool::idSize() {
    int count = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        count = static_cast<int>(pairs.size());
    }
    if (count <= kRefillAtSize) {
        ZV_MEDIA_LOG("start get mediaId:" + std::to_string(count));
        askForMore();
    }
    return count;
}

uint64_t ZvMediaIdPool::getId() {
    uint64_t taken = 0;
    size_t left = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (pairs.empty()) return 0;
        taken = pairs.front();
        pairs.pop_front();
        left = pairs.size();
    }
    if (left <= static_cast<size_t>(kRefillAfterTake)) {
        ZV_MEDIA_LOG("start get mediaId");
        askForMore();
    }
    return taken;
}

void ZvMediaIdPool::clear() {
    std::lock_guard<std::mutex> lock(mutex);
    pairs.clear();
}

void ZvMediaIdPool::clearAndAsk() {
    clear();
    askForMore();
}

}  // namespace zuva
