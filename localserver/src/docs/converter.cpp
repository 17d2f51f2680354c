/*
 * Runs document conversions one at a time on a thread of its own and answers questions about them
 * from a table of jobs. ask puts a job in the table and the queue, run takes it out, and convert
 * fills the job's folder: first a PDF, then page images when the target is "jpg", and last a small
 * result file. mutex_ guards the table, the queue, the job records and the stop flag, but it is
 * not held during a conversion, so asks are answered meanwhile. start must come before any job can
 * move, and stop ends the thread.
 */
#include "converter.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Sdk/utils/jsonutil.h"
#include "store/crypto.h"
#include "store/datafolder.h"

namespace orvane {
namespace localserver {

namespace {

constexpr const char* kPdfName = "document.pdf";
// Written as the last step of a conversion, so its presence marks a folder as finished;
// loadFinished looks for it after a restart.
constexpr const char* kResultName = "result.json";
constexpr const char* kPageName = "index.html";

// Fills in a default work folder inside the docs folder. Both the constructor and start call this,
// so the folder created is the one the worker is given.
OfficeWorker::Settings officeSettings(const Converter::Settings& settings) {
    OfficeWorker::Settings office = settings.office;
    if (office.workFolder.empty()) office.workFolder = settings.folder + "/.worker";
    return office;
}

}  // namespace

const char* stateName(Converter::State state) {
    switch (state) {
        case Converter::State::Queued:
            return "queued";
        case Converter::State::Running:
            return "running";
        case Converter::State::Done:
            return "done";
        default:
            return "failed";
    }
}

Converter::Converter(const Settings& settings, ServerLog& log)
    : settings_(settings), log_(log), office_(officeSettings(settings)), renderer_(settings.pages) {}

Converter::~Converter() { stop(); }

// The newlines keep the parts apart: without them, target "jpg" with type 11 and target "jpg1"
// with type 1 would hash the same text. Half of the 64 hex digits is kept.
std::string Converter::keyOf(const std::string& url, const std::string& target, int transformType) {
    return crypto::sha256Hex(url + "\n" + target + "\n" + std::to_string(transformType)).substr(0, 32);
}

// Capitals are refused along with slashes and dots, so a text that passes is one plain folder name
// when given to folderOf.
bool Converter::isKey(const std::string& text) {
    if (text.size() != 32) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

bool Converter::start(std::string& error) {
    if (!makeFolders(settings_.folder, 0700, error)) return false;
    if (!makeFolders(officeSettings(settings_).workFolder, 0700, error)) return false;
    stopping_ = false;
    thread_ = std::thread([this] { run(); });
    return true;
}

void Converter::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Makes a second stop, or one without a start, do nothing; the destructor relies on this.
        if (!thread_.joinable()) return;
        stopping_ = true;
    }
    wake_.notify_all();
    // Called while the thread may still be inside office_. join then waits for the job in hand,
    // and office_ is stopped only when the converter's thread has ended.
    office_.abort();
    thread_.join();
    office_.stop();
}

// For a known key the source and target passed in are not used; the job keeps those of its first
// ask. A failed job goes like this: the first ask after the failure returns Failed, the next one
// queues a new try and returns Queued, or Failed again when the window is full.
Converter::Status Converter::ask(const std::string& key, const std::string& source, const std::string& target) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = jobs_.find(key);
    if (found != jobs_.end()) {
        Job& job = *found->second;
        if (job.status.state != State::Failed) return job.status;
        // The asker that polls the job hears its failure; a later ask is a new one.
        if (!job.failureAnswered) {
            job.failureAnswered = true;
        } else if (queueTryLocked(job, found->second)) {
            log_.line("docs: job " + key + " tried again (try " + std::to_string(job.triesInAll) + ")");
        }
        return job.status;
    }
    auto job = std::make_shared<Job>();
    job->key = key;
    job->source = source;
    job->target = target;
    jobs_[key] = job;
    // A result found on disk counts as no try. When loadFinished says no it may already have
    // changed the status, which queueTryLocked resets.
    if (!loadFinished(key, target, job->status)) queueTryLocked(*job, job);
    return job->status;
}

// The caller holds mutex_. With three tries in ten minutes, made at minutes 0, 2 and 5, an ask at
// minute 8 is refused; at minute 10 the first try drops out of the window and the ask is accepted.
bool Converter::queueTryLocked(Job& job, const std::shared_ptr<Job>& shared) {
    const auto now = std::chrono::steady_clock::now();
    while (!job.tries.empty() && now - job.tries.front() >= settings_.timings.tryWindow) job.tries.pop_front();
    if (static_cast<int>(job.tries.size()) >= settings_.timings.triesPerWindow) return false;
    job.tries.push_back(now);
    ++job.triesInAll;
    job.failureAnswered = false;
    // Clears the reason of the failed try and puts the state back to Queued.
    job.status = Status();
    queue_.push_back(shared);
    wake_.notify_all();
    return true;
}

Json::Value Converter::describe() const {
    Json::Value out(Json::objectValue);
    Json::Value jobs(Json::arrayValue);
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& entry : jobs_) {
        const Job& job = *entry.second;
        Json::Value item(Json::objectValue);
        item["key"] = job.key;
        item["state"] = stateName(job.status.state);
        item["target"] = job.target;
        item["kind"] = job.kind;
        item["reason"] = job.status.reason;
        item["pages"] = job.status.pageCount;
        item["seconds"] = job.seconds;
        item["tries"] = job.triesInAll;
        jobs.append(item);
    }
    out["jobs"] = jobs;
    out["worker"]["starts"] = office_.starts();
    out["worker"]["jobs"] = office_.jobsOnWorker();
    return out;
}

// Restores the state and page list only, so a job found on disk is described without its kind and
// with 0 seconds.
bool Converter::loadFinished(const std::string& key, const std::string& target, Status& status) const {
    std::ifstream in(folderOf(key) + "/" + kResultName);
    if (!in) return false;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Json::Value result;
    // The types are tested before the values are read, and a damaged or foreign file counts as no
    // result, which leads to a new conversion.
    if (!zuva::json::parse(text, result) || !result.isObject() || !result["pages"].isInt() ||
        !result["target"].isString() || result["target"].asString() != target)
        return false;
    status.state = State::Done;
    status.pageCount = result["pages"].asInt();
    status.pages.clear();
    if (target == "jpg") {
        for (int page = 1; page <= status.pageCount; ++page) status.pages.push_back(std::to_string(page) + ".jpg");
    } else {
        status.pages.push_back(kPageName);
    }
    // A result with no pages is not accepted as finished.
    return status.pageCount > 0;
}

void Converter::run() {
    if (settings_.warmAtStart) {
        std::string error;
        if (!office_.warmUp(error)) log_.line("docs: office worker not warm: " + error);
    }
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // Tested before the queue, so stopping leaves waiting jobs undone instead of working
            // through them.
            if (stopping_) return;
            job = queue_.front();
            queue_.pop_front();
            job->status.state = State::Running;
        }
        // The conversion works on a copy, because ask and describe read the shared record under
        // the lock while it runs. Copying back loses nothing, as ask does not change a job that is
        // Running.
        Job work = *job;
        const auto began = std::chrono::steady_clock::now();
        convert(work);
        work.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        log_.line("docs: job " + work.key + " " + work.kind + " -> " + work.target + " " +
                  stateName(work.status.state) + (work.status.reason.empty() ? "" : " (" + work.status.reason + ")"));
        std::lock_guard<std::mutex> lock(mutex_);
        *job = work;
    }
}

void Converter::convert(Job& job) {
    namespace fs = std::filesystem;
    Status& status = job.status;
    const std::string folder = folderOf(job.key);
    std::error_code ignored;
    // Clears what an earlier try left, so old pages cannot mix with new ones.
    fs::remove_all(folder, ignored);
    std::string reason;
    // Each failure goes through here, which removes the half-made folder and leaves a status
    // without pages.
    auto fail = [&](const std::string& why) {
        fs::remove_all(folder, ignored);
        status.state = State::Failed;
        status.reason = why;
        status.pages.clear();
        status.pageCount = 0;
    };
    if (!makeFolders(folder, 0700, reason)) return fail("server error");
    DocumentKind kind;
    if (!sniffDocument(job.source, settings_.limits, kind, reason)) return fail(reason);
    job.kind = kind.name;
    const std::string pdf = folder + "/" + kPdfName;
    if (kind.family == DocumentKind::Family::Pdf) {
        fs::copy_file(job.source, pdf, fs::copy_options::overwrite_existing, ignored);
        if (ignored) return fail("server error");
    } else {
        // The worker writes under another name and the file is renamed once it has passed the
        // check, so document.pdf does not appear half written. Both names are in one folder, which
        // makes this a plain rename.
        const std::string partial = folder + "/.document.pdf";
        if (!office_.convert(job.source, kind.importFilter, kind.exportFilter, partial, reason)) return fail(reason);
        // The worker's word is not enough: a PDF must exist and be readable (checked below).
        if (!fs::exists(partial, ignored) || fs::file_size(partial, ignored) == 0) return fail("no document produced");
        fs::rename(partial, pdf, ignored);
        if (ignored) return fail("server error");
    }
    int pages = 0;
    if (!renderer_.countPages(pdf, pages, reason)) return fail(reason);
    status.pages.clear();
    if (job.target == "jpg") {
        if (!renderer_.render(pdf, folder, pages, reason)) return fail(reason);
        for (int page = 1; page <= pages; ++page) status.pages.push_back(std::to_string(page) + ".jpg");
    } else {
        status.pages.push_back(kPageName);
    }
    Json::Value result(Json::objectValue);
    result["target"] = job.target;
    result["pages"] = pages;
    result["kind"] = kind.name;
    // The stream is a temporary that closes at the end of this statement, so the file is written
    // out before the state becomes Done.
    std::ofstream(folder + "/" + kResultName) << zuva::json::write(result);
    status.pageCount = pages;
    status.state = State::Done;
}

}  // namespace localserver
}  // namespace orvane
