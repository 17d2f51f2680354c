#pragma once

#include <json/json.h>

#include <atomic>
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

// The conversion jobs of the document services. A job is keyed by what was asked (document,
// target, transform type); asking again for the same key joins the job, so equal jobs are done
// once. One job runs at a time on the converter's own thread; results live in the job's folder
// "<docs folder>/<key>/" ("document.pdf", "1.jpg" .. "N.jpg") and a finished one is found there
// again after a restart.
class Converter {
public:
    struct Settings {
        std::string folder;  // the docs folder in the data folder
        DocumentLimits limits;
        OfficeWorker::Settings office;
        PageRenderer::Settings pages;
        bool warmAtStart = true;  // start LibreOffice with the converter rather than on the first job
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
    // The job's state; a new key is queued with `source` (a file in the data folder) and `target`
    // ("jpg" or "html").
    Status ask(const std::string& key, const std::string& source, const std::string& target);
    std::string folderOf(const std::string& key) const { return settings_.folder + "/" + key; }
    // {"jobs": [{"key","state","target","reason","pages","kind","seconds"}], "worker": {"starts","jobs"}}
    Json::Value describe() const;

private:
    struct Job {
        std::string key;
        std::string source;
        std::string target;
        Status status;
        std::string kind;
        double seconds = 0;
    };

    void run();
    void convert(Job& job);
    bool loadFinished(const std::string& key, const std::string& target, Status& status) const;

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
