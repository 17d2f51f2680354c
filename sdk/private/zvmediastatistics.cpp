/*
 * Collects media samples under one mutex and turns them into a JSON report. Frames are first
 * counted per id in frameCounters, and sample moves those counts into the fps lists; the other
 * samples go straight into their tables. takeReport reads and empties the tables under a single
 * lock, so no sample can slip in between and be lost. Counts not yet sampled stay behind for a
 * later report.
 */
#include "private/zvmediastatistics.h"

#include <json/json.h>

#include "Sdk/utils/jsonutil.h"

namespace zuva {

namespace {

// Builds an object with one array per id, convert making the JSON of each sample: the values 1 and
// 2 of id a become {"a":[1,2]}.
template <class Table, class Convert>
Json::Value perId(const Table& table, Convert convert) {
    if (table.empty()) return Json::Value();
    Json::Value out(Json::objectValue);
    for (const auto& entry : table) {
        Json::Value values(Json::arrayValue);
        for (const auto& value : entry.second) values.append(convert(value));
        out[entry.first] = values;
    }
    return out;
}

Json::Value asIs(int32_t value) { return Json::Value(value); }

}  // namespace

void ZvMediaStatistics::countFrame(const std::string& id) {
    std::lock_guard<std::mutex> lock(mutex);
    auto found = frameCounters.find(id);
    // The first frame only creates the entry, so five frames between two samples give 4.
    if (found == frameCounters.end()) {
        frameCounters.emplace(id, 0);
    } else {
        ++found->second;
    }
}

void ZvMediaStatistics::addSize(const std::string& id, int width, int height) {
    std::lock_guard<std::mutex> lock(mutex);
    auto& list = sizes[id];
    const std::pair<int, int> size{width, height};
    // Only the last kept size is compared: 640x480, 640x480, 1280x720, 640x480 keeps three
    // entries, so a return to an earlier size still shows.
    if (list.empty() || list.back() != size) list.push_back(size);
}

void ZvMediaStatistics::addLoss(const std::string& id, int32_t value) {
    std::lock_guard<std::mutex> lock(mutex);
    loss[id].push_back(value);
}

void ZvMediaStatistics::addBand(int32_t upload, int32_t download) {
    std::lock_guard<std::mutex> lock(mutex);
    band.emplace_back(upload, download);
}

void ZvMediaStatistics::addVolume(const std::string& id, int32_t level) {
    std::lock_guard<std::mutex> lock(mutex);
    volume[id].push_back(level);
}

void ZvMediaStatistics::addEchoStatus(const std::map<std::string, int32_t>& figures) {
    std::lock_guard<std::mutex> lock(mutex);
    echoStatus.push_back(figures);
}

void ZvMediaStatistics::sample(const SystemVolumes& volumes) {
    std::lock_guard<std::mutex> lock(mutex);
    // Clearing drops the ids as well as the counts, so an id without frames before the next sample
    // gets no fps entry then, not a 0.
    for (const auto& entry : frameCounters) fps[entry.first].push_back(entry.second);
    frameCounters.clear();
    systemVolume["mic"].push_back(volumes.mic);
    systemVolume["sound"].push_back(volumes.sound);
    systemVolume["mixsound"].push_back(volumes.mixSound);
}

std::string ZvMediaStatistics::takeReport() {
    std::lock_guard<std::mutex> lock(mutex);
    Json::Value report(Json::objectValue);
    report["loss"] = perId(loss, asIs);
    report["size"] = perId(sizes, [](const std::pair<int, int>& size) {
        Json::Value entry(Json::objectValue);
        entry["width"] = size.first;
        entry["height"] = size.second;
        return entry;
    });
    report["fps"] = perId(fps, asIs);
    // band is a plain list without ids, so perId can't build it and its null for an empty table is
    // repeated by hand.
    if (band.empty()) {
        report["band"] = Json::Value();
    } else {
        Json::Value list(Json::arrayValue);
        for (const auto& pair : band) {
            Json::Value entry(Json::objectValue);
            entry["upload"] = pair.first;
            entry["down"] = pair.second;
            list.append(entry);
        }
        report["band"] = list;
    }
    report["volume"] = perId(volume, asIs);
    report["sysvolume"] = perId(systemVolume, asIs);
    loss.clear();
    sizes.clear();
    fps.clear();
    band.clear();
    volume.clear();
    systemVolume.clear();
    // Not reported, but not kept for ever either.
    echoStatus.clear();
    return json::write(report);
}

std::map<std::string, int32_t> ZvMediaStatistics::frameCountsForTest() const {
    std::lock_guard<std::mutex> lock(mutex);
    return frameCounters;
}

size_t ZvMediaStatistics::echoSamplesForTest() const {
    std::lock_guard<std::mutex> lock(mutex);
    return echoStatus.size();
}

}  // namespace zuva
