#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace zuva {

// The samples of the periodic media report: frames per second, link loss, picture sizes, bandwidth,
// volume levels and the system volumes, collected by the callbacks and a one-second sampler and
// emptied into one JSON record per report. Thread-safe; its lock is taken by no one else, so it is
// the innermost lock of every caller.
class ZvMediaStatistics {
public:
    // The system volumes of one sample (-1 for a muted device).
    struct SystemVolumes {
        int mic = 0;
        int sound = 0;
        int mixSound = 0;
    };

    // One frame of the id in the current second; an id seen first counts 0.
    void countFrame(const std::string& id);
    // A picture size of the id, kept when it differs from the last one kept.
    void addSize(const std::string& id, int width, int height);
    void addLoss(const std::string& id, int32_t loss);
    void addBand(int32_t upload, int32_t download);
    void addVolume(const std::string& id, int32_t level);
    // Echo canceller figures: collected, emptied at each report, never reported.
    void addEchoStatus(const std::map<std::string, int32_t>& figures);

    // The sampler's step: the frame counts of the second become fps samples, the system volumes
    // are appended.
    void sample(const SystemVolumes& volumes);
    // The report's compact JSON ("band", "fps", "loss", "size", "sysvolume", "volume"; null for an
    // empty table); every table is emptied.
    std::string takeReport();

    // Tests: the counts of the current second and the echo samples kept.
    std::map<std::string, int32_t> frameCountsForTest() const;
    size_t echoSamplesForTest() const;

private:
    mutable std::mutex mutex;
    std::map<std::string, int32_t> frameCounters;
    std::map<std::string, std::vector<int32_t>> fps;
    std::map<std::string, std::vector<int32_t>> loss;
    std::map<std::string, std::vector<std::pair<int, int>>> sizes;
    std::vector<std::map<std::string, int32_t>> echoStatus;
    std::vector<std::pair<int32_t, int32_t>> band;
    std::map<std::string, std::vector<int32_t>> volume;
    std::map<std::string, std::vector<int32_t>> systemVolume;
};

}  // namespace zuva
