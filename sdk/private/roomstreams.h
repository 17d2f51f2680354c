#pragma once

#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Sdk/utils/timer.h"
#include "Sdk/v3/entity/stream.h"
#include "zvmediaprofile.h"

namespace zuva {

// The streams announced in the room as the media SDK knows them: the room's streams that may be
// played, the own announced publishes, the room's stream list, which member's streams are played,
// and the play-quit timers of dropped members. One lock guards all of it and nothing is called
// under it; a timer taken out is stopped by the caller (its task takes this lock).
class RoomStreams {
public:
    using Timers = std::map<std::string, std::unique_ptr<Timer>>;

    // ---- the room's streams ----
    void addRoomStream(const Stream& stream);
    std::optional<Stream> roomStream(const std::string& id);
    void dropRoomStream(const std::string& id);
    std::vector<std::string> roomAudioStreamIds();

    // ---- own announced publishes ----
    void addPublished(const Stream& stream);
    // True when the id was announced.
    bool dropPublished(const std::string& id);
    std::vector<std::string> publishedAudioIds();
    std::vector<std::string> publishedVideoIds();

    // An own announced stream first, else a room stream, else an empty one.
    Stream streamInfo(const std::string& id);

    // ---- the room's stream list ----
    void setStreamList(const std::list<Stream>& streams);
    // Takes the id out of the list; true when this emptied a list that had streams.
    bool unlist(const std::string& id);

    // ---- members' played streams ----
    void addUserPlay(const std::string& userId, const std::string& streamId);
    // Forgets the first member entry of the stream.
    void forgetPlay(const std::string& streamId);
    std::vector<std::string> playsOfUser(const std::string& userId);
    std::optional<std::string> firstPlayOfUser(const std::string& userId);
    void forgetUser(const std::string& userId);
    // A play whose publisher quit: the room stream and its member entry go together; false (and
    // nothing changes) when the stream is no longer announced.
    bool dropQuitStream(const std::string& id);

    // ---- play-quit timers ----
    // Keeps the timer of the stream; hands back the one it replaced, or the given one when the
    // timers are closed (the caller stops it).
    std::unique_ptr<Timer> addPlayQuitTimer(const std::string& streamId, std::unique_ptr<Timer> timer);
    std::unique_ptr<Timer> takePlayQuitTimer(const std::string& streamId);
    // Refuses later timers and hands back the running ones (shut-down).
    Timers closePlayQuitTimers();
    size_t playQuitTimerCount();

    // Forgets every stream, list, member entry and own announcement, and hands back the play-quit
    // timers (log-out).
    Timers clear();

private:
    std::mutex mutex;
    std::map<std::string, Stream> roomStreams;
    std::map<std::string, Stream> publishedStreams;
    std::list<Stream> streamList;
    std::multimap<std::string, std::string> userPlays;  // member id -> stream id
    Timers playQuitTimers;
    bool timersClosed = false;
};

}  // namespace zuva
