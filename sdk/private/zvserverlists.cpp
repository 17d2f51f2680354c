/*
 * Holds the server lists behind one mutex and hands out copies, so a caller can walk a list while
 * another thread replaces it. A getter falls back from the ordered to the received list for each
 * of the three lists separately. The public methods take the lock and the ones ending in Locked
 * expect it to be held; reorder() relies on this to read, compute and store in one step.
 */
#include "private/zvserverlists.h"

#include <cstdio>

#include "Sdk/utils/stdoutline.h"

namespace zuva {

namespace {

template <class List>
List orFallback(const List& ordered, const List& received) {
    return ordered.empty() ? received : ordered;
}

// The custom hosts, each with the port of the given list's first entry, followed by the given list.
ZvServerList customAhead(const ZvAddressList& hosts, const ZvServerList& given) {
    ZvServerList list;
    // Needs a non-empty `given`, which both callers check. Hosts x and y with given a:9000, b:9001
    // make x:9000, y:9000, a:9000, b:9001.
    for (const std::string& host : hosts) list.emplace_back(host, given.front().port);
    list.insert(list.end(), given.begin(), given.end());
    return list;
}

}  // namespace

ZvServerList ZvServerLists::playList() const {
    std::lock_guard<std::mutex> lock(mutex);
    return orFallback(ordered_.play, received_.play);
}

ZvServerList ZvServerLists::publishList() const {
    std::lock_guard<std::mutex> lock(mutex);
    return orFallback(ordered_.publish, received_.publish);
}

ZvAddressList ZvServerLists::rtmpList() const {
    std::lock_guard<std::mutex> lock(mutex);
    return orFallback(ordered_.rtmp, received_.rtmp);
}

ZvServerSet ZvServerLists::current() const {
    std::lock_guard<std::mutex> lock(mutex);
    return currentLocked();
}

ZvServerSet ZvServerLists::currentLocked() const {
    return {orFallback(ordered_.play, received_.play), orFallback(ordered_.publish, received_.publish),
            orFallback(ordered_.rtmp, received_.rtmp)};
}

ZvServerSet ZvServerLists::ordered() const {
    std::lock_guard<std::mutex> lock(mutex);
    return ordered_;
}

ZvServerSet ZvServerLists::received() const {
    std::lock_guard<std::mutex> lock(mutex);
    return received_;
}

void ZvServerLists::setPlayServerList(const ZvServerList& given) {
    std::lock_guard<std::mutex> lock(mutex);
    setPlayLocked(given);
}

void ZvServerLists::setPublishServerList(const ZvServerList& given) {
    std::lock_guard<std::mutex> lock(mutex);
    setPublishLocked(given);
}

void ZvServerLists::setPublishLiveList(const ZvAddressList& given) {
    std::lock_guard<std::mutex> lock(mutex);
    ordered_.rtmp = given;
}

// Only stores the hosts; the lists change at the next set with a non-empty list.
void ZvServerLists::setMediaAddrList(const ZvAddressList& publishHosts, const ZvAddressList& playHosts) {
    std::lock_guard<std::mutex> lock(mutex);
    customPublishHosts = publishHosts;
    customPlayHosts = playHosts;
}

void ZvServerLists::takeReply(const ZvServerList& publish, const ZvAddressList& rtmp, const ZvServerList& play) {
    std::lock_guard<std::mutex> lock(mutex);
    // Assigns directly and not through the setters, so custom hosts are not added here. An empty
    // list in the reply leaves the earlier ordered and received lists as they were.
    if (!publish.empty()) ordered_.publish = received_.publish = publish;
    if (!rtmp.empty()) ordered_.rtmp = received_.rtmp = rtmp;
    if (!play.empty()) ordered_.play = received_.play = play;
}

void ZvServerLists::reorder(SetOrder setOrder, const std::function<ZvServerSet(const ZvServerSet& current)>& order) {
    std::lock_guard<std::mutex> lock(mutex);
    // `order` runs with the lock held, and std::mutex is not recursive, so it must work on its
    // argument alone and not call back into this object.
    const ZvServerSet next = order(currentLocked());
    // With an empty next.play this takes hosts from the publish list as it was before the reorder;
    // the PublishFirst case below takes them from the new one.
    if (setOrder == SetOrder::PlayFirst) setPlayLocked(next.play);
    setPublishLocked(next.publish);
    ordered_.rtmp = next.rtmp;
    if (setOrder == SetOrder::PublishFirst) setPlayLocked(next.play);
}

void ZvServerLists::setPlayLocked(const ZvServerList& given) {
    if (!given.empty()) {
        ordered_.play = customPlayHosts.empty() ? given : customAhead(customPlayHosts, given);
        return;
    }
    // The port is read before the loop puts new entries at the front. With ordered play p:7000 and
    // publish hosts a, b the result is b:7000, a:7000, p:7000.
    const int32_t port = ordered_.play.empty() ? kDefaultPlayPort : ordered_.play.front().port;
    for (const ZvServerInfo& server : ordered_.publish) ordered_.play.emplace_front(server.host, port);
}

void ZvServerLists::setPublishLocked(const ZvServerList& given) {
    // An empty `given` clears the ordered list even when custom hosts are set, and publishList()
    // then answers the received one.
    ordered_.publish = (!customPublishHosts.empty() && !given.empty()) ? customAhead(customPublishHosts, given) : given;
    writeStdoutLine("list size:" + std::to_string(given.size()));
}

}  // namespace zuva
