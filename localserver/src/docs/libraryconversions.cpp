/*
 * Polls the database on one background thread and moves each waiting courseware row on by asking
 * the converter for two jobs, its images and its H5 page. Progress is noticed by asking again on
 * the next pass, so a document's state lives in the database and the converter, not here. start(),
 * stop() and the loop share `stopping_` under `mutex_`, while step() runs without that lock.
 */
#include "libraryconversions.h"

#include "Sdk/utils/jsonutil.h"
#include "Sdk/v3/entity/api/conversionstatus.h"

namespace orvane {
namespace localserver {

namespace {

using zuva::conversion::kConversionFailed;
using zuva::conversion::kConverted;
using zuva::conversion::kConverting;
using zuva::conversion::kQueued;
using zuva::conversion::kThumbsReady;

}  // namespace

LibraryConversions::LibraryConversions(Database& database, Converter& converter, Resolve resolve, RootOf rootOf,
                                       ServerLog& log, const Timings& timings)
    : database_(database),
      converter_(converter),
      resolve_(std::move(resolve)),
      rootOf_(std::move(rootOf)),
      log_(log),
      timings_(timings) {}

LibraryConversions::~LibraryConversions() { stop(); }

void LibraryConversions::start() {
    std::lock_guard<std::mutex> lock(mutex_);
    // A second call while the thread exists does nothing. Once stop() has joined it a new start
    // works, but only because `stopping_` is cleared before the loop first reads it.
    if (thread_.joinable()) return;
    stopping_ = false;
    thread_ = std::thread([this] { run(); });
}

void LibraryConversions::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!thread_.joinable()) return;
        stopping_ = true;
    }
    wake_.notify_all();
    // Joined outside the lock: run() takes `mutex_` again after its step, so joining while holding
    // it would deadlock.
    thread_.join();
}

void LibraryConversions::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        lock.unlock();
        step();
        lock.lock();
        // The predicate is also tested before sleeping, so a stop requested during step() is not
        // missed.
        wake_.wait_for(lock, timings_.poll, [this] { return stopping_; });
    }
}

void LibraryConversions::step() {
    // Rows already converting are selected too, so one left at that status by a stopped server is
    // taken up again.
    const Json::Value rows = database_.rows(
        "SELECT courseware_id, courseware_url, change_status FROM courseware WHERE change_status IN (?, ?)",
        {kQueued, kConverting});
    if (!rows.isArray()) return;
    for (const Json::Value& row : rows) {
        const int64_t id = row["courseware_id"].asInt64();
        const std::string address = row["courseware_url"].asString();
        const std::string path = resolve_(address);
        if (path.empty()) {
            log_.line("docs: courseware " + std::to_string(id) + " names no stored file");
            database_.run("UPDATE courseware SET change_status = ? WHERE courseware_id = ?", {kConversionFailed, id});
            continue;
        }
        const std::string imagesKey = Converter::keyOf(address, "jpg", -1);
        const std::string pageKey = Converter::keyOf(address, "html", -1);
        const Converter::Status images = converter_.ask(imagesKey, path, "jpg");
        const Converter::Status page = converter_.ask(pageKey, path, "html");
        // One failed job fails the row, even if the other is done. The row then no longer matches
        // the query.
        if (images.state == Converter::State::Failed || page.state == Converter::State::Failed) {
            database_.run("UPDATE courseware SET change_status = ? WHERE courseware_id = ?", {kConversionFailed, id});
            continue;
        }
        if (images.state != Converter::State::Done || page.state != Converter::State::Done) {
            // Written once, on leaving the queued status; later passes skip the update.
            if (row["change_status"].asInt() == kQueued)
                database_.run("UPDATE courseware SET change_status = ? WHERE courseware_id = ?", {kConverting, id});
            continue;
        }
        Json::Value urls(Json::arrayValue);
        // Root and name are joined without a separator, so the root must bring its own.
        for (const std::string& name : images.pages) urls.append(rootOf_(imagesKey) + name);
        database_.run(
            "UPDATE courseware SET change_status = ?, change_url = ?, urls = ?, thumb_status = ? WHERE courseware_id = "
            "?",
            {kConverted, rootOf_(pageKey) + page.pages.front(), zuva::json::write(urls), kThumbsReady, id});
    }
}

}  // namespace localserver
}  // namespace orvane
