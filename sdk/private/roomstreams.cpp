/*
 * Remembers which streams a room offers, which ones this side publishes, which plays belong to
 * which user, and the timers that wait on quitting plays. The collections share one lock but are
 * filled separately: adding a room stream does not list it or tie it to a user. Lookups hand out
 * copies, so callers work on the results without the lock. Timers are owned here while they wait,
 * and one that is replaced, taken or cleared is handed back, so the caller destroys it outside the
 * lock.
 */
#include "private/roomstreams.h"

#include <algorithm>

namespace zuva {

namespace {

// Works by exclusion: a stream that is neither pure audio nor pure video lands in both the audio
// list and the video list.
std::vector<std::string> idsExcept(const std::map<std::string, Stream>& streams, MediaType excluded) {
    std::vector<std::string> ids;
    for (const auto& entry : streams) {
        if (entry.second.getVideoType() != excluded) ids.push_back(entry.first);
    }
    return ids;
}

void eraseFirstPlay(std::multimap<std::string, std::string>& userPlays, const std::string& streamId) {
    // The map is keyed by user, so a stream has to be searched for by value, entry by entry. Only
    // one pair goes: a stream noted twice needs two calls.
    auto entry =
        std::find_if(userPlays.begin(), userPlays.end(), [&](const auto& pair) { return pair.second == streamId; });
    if (entry != userPlays.end()) userPlays.erase(entry);
}

}  // namespace

void RoomStreams::addRoomStream(const Stream& stream) {
    std::lock_guard<std::mutex> lock(mutex);
    // A stream announced again under the same id replaces the earlier copy.
    roomStreams[stream.getStreamId()] = stream;
}

std::optional<Stream> RoomStreams::roomStream(const std::string& id) {
    std::lock_guard<std::mutex> lock(mutex);
    auto found = roomStreams.find(id);
    if (found == roomStreams.end()) return std::nullopt;
    return found->second;
}

void RoomStreams::dropRoomStream(const std::string& id) {
    std::lock_guard<std::mutex> lock(mutex);
    roomStreams.erase(id);
}

std::vector<std::string> RoomStreams::roomAudioStreamIds() {
    std::lock_guard<std::mutex> lock(mutex);
    return idsExcept(roomStreams, MediaType_Video);
}

void RoomStreams::addPublished(const Stream& stream) {
    std::lock_guard<std::mutex> lock(mutex);
    publishedStreams[stream.getStreamId()] = stream;
}

bool RoomStreams::dropPublished(const std::string& id) {
    std::lock_guard<std::mutex> lock(mutex);
    return publishedStreams.erase(id) > 0;
}

std::vector<std::string> RoomStreams::publishedAudioIds() {
    std::lock_guard<std::mutex> lock(mutex);
    return idsExcept(publishedStreams, MediaType_Video);
}

std::vector<std::string> RoomStreams::publishedVideoIds() {
    std::lock_guard<std::mutex> lock(mutex);
    return idsExcept(publishedStreams, MediaType_Audio);
}

Stream RoomStreams::streamInfo(const std::string& id) {
    std::lock_guard<std::mutex> lock(mutex);
    auto own = publishedStreams.find(id);
    // An own published stream wins over a room stream of the same id. An unknown id gives a
    // default Stream, so unlike with roomStream the caller gets no explicit sign that nothing was
    // found.
    if (own != publishedStreams.end()) return own->second;
    auto room = roomStreams.find(id);
    if (room != roomStreams.end()) return room->second;
    return Stream();
}

void RoomStreams::setStreamList(const std::list<Stream>& streams) {
    std::lock_guard<std::mutex> lock(mutex);
    streamList = streams;
}

bool RoomStreams::unlist(const std::string& id) {
    std::lock_guard<std::mutex> lock(mutex);
    const bool hadStreams = !streamList.empty();
    const bool listed = std::any_of(streamList.begin(), streamList.end(),
                                    [&](const Stream& stream) { return stream.getStreamId() == id; });
    if (!listed) return false;
    streamList.remove_if([&](const Stream& stream) { return stream.getStreamId() == id; });
    // True only for the call that empties the list. From streams a and b, unlist(a) gives false
    // and unlist(b) true; a second unlist(b) gives false again, because the id is no longer
    // listed.
    return hadStreams && streamList.empty();
}

void RoomStreams::addUserPlay(const std::string& userId, const std::string& streamId) {
    std::lock_guard<std::mutex> lock(mutex);
    // A multimap entry is added on every call, so one user can have several plays, and the same
    // pair can be there twice.
    userPlays.emplace(userId, streamId);
}

void RoomStreams::forgetPlay(const std::string& streamId) {
    std::lock_guard<std::mutex> lock(mutex);
    eraseFirstPlay(userPlays, streamId);
}

std::vector<std::string> RoomStreams::playsOfUser(const std::string& userId) {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::string> streamIds;
    // A user without plays gives an empty range and so an empty list.
    for (auto range = userPlays.equal_range(userId); range.first != range.second; ++range.first) {
        streamIds.push_back(range.first->second);
    }
    return streamIds;
}

std::optional<std::string> RoomStreams::firstPlayOfUser(const std::string& userId) {
    std::lock_guard<std::mutex> lock(mutex);
    auto found = userPlays.find(userId);
    if (found == userPlays.end()) return std::nullopt;
    return found->second;
}

void RoomStreams::forgetUser(const std::string& userId) {
    std::lock_guard<std::mutex> lock(mutex);
    // Erasing by key removes all plays of the user at once; their room streams stay.
    userPlays.erase(userId);
}

bool RoomStreams::dropQuitStream(const std::string& id) {
    std::lock_guard<std::mutex> lock(mutex);
    auto found = roomStreams.find(id);
    // An unknown stream ends here with its user entry untouched, so when a quit is reported twice
    // only the first call returns true.
    if (found == roomStreams.end()) return false;
    eraseFirstPlay(userPlays, id);
    roomStreams.erase(found);
    return true;
}

std::unique_ptr<Timer> RoomStreams::addPlayQuitTimer(const std::string& streamId, std::unique_ptr<Timer> timer) {
    std::lock_guard<std::mutex> lock(mutex);
    // After closing, the caller gets its own timer back and must dispose of it; nothing is kept.
    if (timersClosed) return timer;
    std::unique_ptr<Timer>& kept = playQuitTimers[streamId];
    // After the swap, timer holds whatever was kept before. The first timer for a stream returns
    // null; a second one takes its place and returns the first.
    kept.swap(timer);
    return timer;
}

std::unique_ptr<Timer> RoomStreams::takePlayQuitTimer(const std::string& streamId) {
    std::lock_guard<std::mutex> lock(mutex);
    auto found = playQuitTimers.find(streamId);
    if (found == playQuitTimers.end()) return nullptr;
    // Moved out first, since erasing the entry would otherwise destroy the timer under the lock.
    std::unique_ptr<Timer> timer = std::move(found->second);
    playQuitTimers.erase(found);
    return timer;
}

RoomStreams::Timers RoomStreams::closePlayQuitTimers() {
    std::lock_guard<std::mutex> lock(mutex);
    // Set in the same locked step that empties the map, so no timer can slip in after the last
    // ones are handed out. Nothing in this class opens it again.
    timersClosed = true;
    Timers timers;
    timers.swap(playQuitTimers);
    return timers;
}

size_t RoomStreams::playQuitTimerCount() {
    std::lock_guard<std::mutex> lock(mutex);
    return playQuitTimers.size();
}

// Empties everything but leaves timersClosed as it is: after a clear alone, new timers are still
// accepted, unlike after closePlayQuitTimers.
RoomStreams::Timers RoomStreams::clear() {
    std::lock_guard<std::mutex> lock(mutex);
    roomStreams.clear();
    publishedStreams.clear();
    streamList.clear();
    userPlays.clear();
    Timers timers;
    timers.swap(playQuitTimers);
    return timers;
}

}  // namespace zuva
