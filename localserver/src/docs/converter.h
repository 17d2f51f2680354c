#pragma once

#include <json/json.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "documentkind.h"
#include "officeworker.h"
#include "pagerenderer.h"
#include "serverlog.h"

namespace orvane {
namespace localserver {

// How often one document may be tried again after its conversion failed.
struct ConverterTimings {
    int triesPerWindow = 3;
    std::chrono::milliseconds tryWindow{10 * 60 * 1000};
};
static_assert(ConverterTimings{}.triesPerWindow == 3, "three tries of one document");
static_assert(ConverterTimings{}.tryWindow == std::chrono::minutes(10), "within ten minutes");

// The conversion jobs of the document services. A job is keyed by what was asked (document,
// target, transform type); asking again for the same key joins the job, so equal jobs are done
// once. A failure is answered once; an ask after that tries the job again (the file may have been
// stored meanwhile, the worker may have been restarted), at most `triesPerWindow` times within
// `tryWindow`; asks beyond that get the failure. One job runs at a time on the converter's own
// thread; results live in the job's folder "<docs folder>/<key>/" ("document.pdf", "1.jpg" ..
// "N.jpg") and a finished one is found there again after a restart.
class Converter {
public:
    using Timings = ConverterTimings;

    struct Settings {
        std::string folder;  // the docs folder in the data folder
        DocumentLimits limits;
        OfficeWorker::Settings office;
        PageRenderer::Settings pages;
        bool warmAtStart = true;  // start LibreOffice with the converter rather than on the first job
        Timings timings;
    };

    enum class State { Queued, Running, Done, Failed };
    struct Status {
        State state = State::Queued;
        std::string reason;              // Failed: why
        std::vector<std::string> pages;  // Done: "1.jpg".. for "jpg", "index.html" for "html"
        int pageCount = 0;
    };

    Converter(const Settings& settings, ServerLog& log);
    ~Converter();
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool start(std::string& error);
    void stop();

    // The key of a job: 32 hex digits.
    static std::string keyOf(const std::string& url, const std::string& target, int transformType);
    static bool isKey(const std::string& text);
    // The job's state; a new key, or a failed one that may be tried again, is queued with `source`
    // (a file in the data folder) and `target` ("jpg" or "html").
    Status ask(const std::string& key, const std::string& source, const std::string& target);
    std::string folderOf(const std::string& key) const { return settings_.folder + "/" + key; }
    // {"jobs": [{"key","state","target","reason","pages","kind","seconds","tries"}], "worker": {"starts","jobs"}}
    Json::Value describe() const;

private:
    struct Job {
        std::string key;
        std::string source;
        std::string target;
        Status status;
        std::string kind;
        double seconds = 0;
        std::deque<std::chrono::steady_clock::time_point> tries;  // starts within the try window
        int triesInAll = 0;
        bool failureAnswered = false;
    };

    void run();
    void convert(Job& job);
    bool loadFinished(const std::string& key, const std::string& target, Status& status) const;
    // Queues `job` as a new try when its window allows one; false when it does not.
    bool queueTryLocked(Job& job, const std::shared_ptr<Job>& shared);

    Settings settings_;
    ServerLog& log_;
    OfficeWorker office_;
    PageRenderer renderer_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::map<std::string, std::shared_ptr<Job>> jobs_;
    std::deque<std::shared_ptr<Job>> queue_;
    bool stopping_ = false;
    std::thread thread_;
};

const char* stateName(Converter::State state);

}  // namespace localserver
}  // namespace orvane
