#pragma once

#include <functional>
#include <mutex>

#include "private/zvserverinfo.h"

namespace zuva {

// The media-server lists: the ordered play, publish and RTMP lists in use, the same three as the
// last server-list reply gave them, and the custom hosts put ahead of them. Every operation takes
// one lock, so readers on stream threads never see a list half replaced.
class ZvServerLists {
public:
    // The play port when neither a given list nor the ordered play list has one.
    static constexpr int32_t kDefaultPlayPort = 14006;

    // The ordered list when it is not empty, else the received one.
    ZvServerList playList() const;
    ZvServerList publishList() const;
    ZvAddressList rtmpList() const;
    // The three getters' views taken together.
    ZvServerSet current() const;
    // The ordered lists themselves, without the fall-back to the received ones.
    ZvServerSet ordered() const;
    ZvServerSet received() const;

    // Custom hosts ahead of a non-empty given list, each with that list's first port (again on
    // every set). An empty given play list puts the ordered publish hosts ahead of the ordered play
    // list instead, each with that list's first port (or kDefaultPlayPort), the last publish host
    // first. An empty given publish list empties the ordered one.
    void setPlayServerList(const ZvServerList& given);
    void setPublishServerList(const ZvServerList& given);
    void setPublishLiveList(const ZvAddressList& given);
    void setMediaAddrList(const ZvAddressList& publishHosts, const ZvAddressList& playHosts);

    // A server-list reply: each non-empty list becomes both its ordered and its received list.
    void takeReply(const ZvServerList& publish, const ZvAddressList& rtmp, const ZvServerList& play);

    // Which list a reorder sets first; it matters when the new play list is empty, since that
    // puts the ordered publish hosts ahead.
    enum class SetOrder { PublishFirst, PlayFirst };
    // Reorders under the lock: `order` gets the getters' views and answers the new lists, which are
    // set by the rules of the setters (the RTMP list as it is) in the given order.
    void reorder(SetOrder setOrder, const std::function<ZvServerSet(const ZvServerSet& current)>& order);

private:
    ZvServerSet currentLocked() const;
    void setPlayLocked(const ZvServerList& given);
    void setPublishLocked(const ZvServerList& given);

    mutable std::mutex mutex;
    ZvServerSet ordered_;
    ZvServerSet received_;
    ZvAddressList customPublishHosts;
    ZvAddressList customPlayHosts;
};

}  // namespace zuva
