/*
 * Reads a PDF's page count from pdfinfo's text output and turns its pages into numbered JPEG files
 * with pdftoppm, each run as a child process under an address space limit. countPages rejects
 * encrypted, empty and oversized documents, and render trusts the count it is handed. render makes
 * page 1 alone, then splits the rest into ranges on threads of their own, all sharing one
 * deadline.
 */
#include "pagerenderer.h"

#include <algorithm>
#include <filesystem>
#include <future>
#include <sstream>
#include <vector>

#include "childprocess.h"

namespace orvane {
namespace localserver {

namespace {

using Clock = std::chrono::steady_clock;

// The floor of 1 ms keeps a deadline already passed from giving a zero or negative limit.
std::chrono::milliseconds left(Clock::time_point deadline) {
    return std::max(std::chrono::milliseconds(1),
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
}

}  // namespace

bool PageRenderer::countPages(const std::string& pdf, int& pages, std::string& reason) const {
    ChildProcess::Launch launch;
    launch.argv = {settings_.pdfinfo, pdf};
    launch.addressSpaceBytes = settings_.addressSpaceBytes;
    std::string output;
    // Whatever made the run fail, the caller sees the one reason set here.
    if (!runProgram(launch, settings_.limit, output, reason)) {
        reason = "unreadable pdf";
        return false;
    }
    pages = 0;
    bool encrypted = false;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        // The 6 skips "Pages:" and atoi skips the padding after it. Without such a line pages
        // stays 0 and is refused below.
        if (line.rfind("Pages:", 0) == 0) pages = std::atoi(line.c_str() + 6);
        if (line.rfind("Encrypted:", 0) == 0) encrypted = line.find("yes") != std::string::npos;
    }
    if (encrypted) {
        reason = "encrypted document";
        return false;
    }
    if (pages <= 0) {
        reason = "document without pages";
        return false;
    }
    if (pages > settings_.maxPages) {
        reason = "too many pages";
        return false;
    }
    return true;
}

bool PageRenderer::renderRange(const std::string& pdf, const std::string& folder, int first, int last,
                               Clock::time_point deadline, std::string& reason) const {
    namespace fs = std::filesystem;
    // Named after the range's first page, so ranges running in parallel never share a scratch
    // folder. Lying inside the target folder, it lets finished pictures be moved by a plain
    // rename.
    const std::string scratch = folder + "/.range-" + std::to_string(first);
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    fs::create_directory(scratch, ignored);
    ChildProcess::Launch launch;
    launch.argv = {settings_.pdftoppm,
                   "-q",
                   "-jpeg",
                   "-r",
                   std::to_string(settings_.resolution),
                   "-f",
                   std::to_string(first),
                   "-l",
                   std::to_string(last),
                   pdf,
                   scratch + "/p"};
    launch.addressSpaceBytes = settings_.addressSpaceBytes;
    std::string output;
    const bool ran = runProgram(launch, left(deadline), output, reason);
    // pdftoppm pads the page number to the width of the document's last page number.
    bool complete = ran;
    for (int page = first; complete && page <= last; ++page) {
        bool found = false;
        for (const auto& entry : fs::directory_iterator(scratch, ignored)) {
            const std::string name = entry.path().filename().string();
            // The shortest name is "p-1.jpg", 7 characters; the digits start at offset 2, so
            // "p-007.jpg" gives 7 whatever the padding.
            if (name.size() > 6 && name.compare(name.size() - 4, 4, ".jpg") == 0 &&
                std::atoi(name.c_str() + 2) == page && fs::file_size(entry.path(), ignored) > 0) {
                fs::rename(entry.path(), folder + "/" + std::to_string(page) + ".jpg", ignored);
                found = !ignored;
                break;
            }
        }
        complete = found;
    }
    fs::remove_all(scratch, ignored);
    // A failure must carry a reason, because render takes an empty one from a range as success.
    if (!complete && reason.empty()) reason = "page images missing";
    return complete;
}

bool PageRenderer::render(const std::string& pdf, const std::string& folder, int pages, std::string& reason) const {
    reason.clear();
    const Clock::time_point deadline = Clock::now() + settings_.limit;
    if (!renderRange(pdf, folder, 1, 1, deadline, reason)) return false;
    if (pages == 1) return true;
    const int ranges = std::max(1, std::min(settings_.parallelRanges, pages - 1));
    // Rounds up so that no page is left over: 10 pages in 2 ranges give (9 + 1) / 2 = 5, hence
    // pages 2-6 and 7-10.
    const int perRange = (pages - 1 + ranges - 1) / ranges;
    std::vector<std::future<std::string>> results;
    for (int first = 2; first <= pages; first += perRange) {
        const int last = std::min(pages, first + perRange - 1);
        results.push_back(std::async(std::launch::async, [=] {
            std::string rangeReason;
            return renderRange(pdf, folder, first, last, deadline, rangeReason) ? std::string() : rangeReason;
        }));
    }
    // Waits for every range even after a failure, and keeps the reason of the lowest failed range.
    for (auto& result : results) {
        const std::string rangeReason = result.get();
        if (!rangeReason.empty() && reason.empty()) reason = rangeReason;
    }
    return reason.empty();
}

}  // namespace localserver
}  // namespace orvane
