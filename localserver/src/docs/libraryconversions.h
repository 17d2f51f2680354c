#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "converter.h"
#include "serverlog.h"
#include "store/database.h"

namespace orvane {
namespace localserver {

struct LibraryConversionsTimings {
    std::chrono::milliseconds poll{500};
};
static_assert(LibraryConversionsTimings{}.poll == std::chrono::milliseconds(500), "library poll 500 ms");

// Moves documents added to the courseware library through the conversion: "change_status" 4
// (added) becomes 5 while the converter makes its pages and images, then 6 with "change_url" its
// H5 page and "urls" its images ("thumb_status" 2), or 7 when it cannot be converted.
class LibraryConversions {
public:
    using Timings = LibraryConversionsTimings;
    // The stored file a courseware address names (empty: none of ours), and the public root of a
    // finished job's folder.
    using Resolve = std::function<std::string(const std::string& address)>;
    using RootOf = std::function<std::string(const std::string& key)>;

    LibraryConversions(Database& database, Converter& converter, Resolve resolve, RootOf rootOf, ServerLog& log,
                       const Timings& timings = Timings());
    ~LibraryConversions();

    void start();
    void stop();

private:
    void run();
    void step();

    Database& database_;
    Converter& converter_;
    Resolve resolve_;
    RootOf rootOf_;
    ServerLog& log_;
    Timings timings_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace localserver
}  // namespace orvane
