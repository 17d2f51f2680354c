#pragma once

// The media log's lines while a test runs: the capture is the media log's receiver from its
// construction to its destruction.

#include <mutex>
#include <string>
#include <vector>

#include "journal.h"
#include "private/zvmedialog.h"

namespace zvtest {

class MediaLogCapture : public zuva::ZvMediaLogListener, public Journal {
public:
    struct Line {
        int level = -1;
        std::string file;
        int line = 0;
        std::string function;
        std::string message;
    };

    MediaLogCapture() { zuva::ZvMediaLog::getInstance()->setCallback(this); }
    ~MediaLogCapture() override { zuva::ZvMediaLog::getInstance()->removeCallback(); }
    MediaLogCapture(const MediaLogCapture&) = delete;
    MediaLogCapture& operator=(const MediaLogCapture&) = delete;

    // The journal holds the messages; lines() every field.
    void mediaInfoLog(int level, const std::string& file, int line, const std::string& function,
                      const std::string& message) override {
        {
            std::lock_guard<std::mutex> lock(linesMutex);
            captured.push_back({level, file, line, function, message});
        }
        add(message);
    }

    std::vector<Line> lines() const {
        std::lock_guard<std::mutex> lock(linesMutex);
        return captured;
    }

private:
    mutable std::mutex linesMutex;
    std::vector<Line> captured;
};

}  // namespace zvtest
