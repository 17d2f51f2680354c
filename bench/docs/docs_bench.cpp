// Prints the document services' figures: time to the first page image, to the H5 page (the PDF
// the page shows) and to all page images, pages per second and the worker's peak memory, for a
// 20-slide presentation and a 50-page PDF, with a cold and a warm LibreOffice.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "benchdocuments.h"
#include "docs/childprocess.h"
#include "docs/officeworker.h"
#include "docs/pagerenderer.h"
#include "procfigures.h"

using namespace orvane::localserver;
using Clock = std::chrono::steady_clock;

namespace {

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Seconds since measure() began its clock. Both first and all already contain pdf, but all does
// not contain first.
struct Figures {
    double pdf = 0, first = 0, all = 0;
    int pages = 0;
};

// Fills `out` for one document and returns false at the first step that fails. With `office` false
// the input is itself the PDF, so the worker is not used and out.pdf is just the time to count the
// pages.
bool measure(OfficeWorker& worker, const PageRenderer& renderer, const std::string& input, bool office,
             const std::string& folder, Figures& out) {
    namespace fs = std::filesystem;
    // Empties what the previous run left, before the clock starts, so that neither old pages nor
    // the cleanup enters the figures.
    fs::remove_all(folder);
    fs::create_directories(folder + "/first");
    fs::create_directories(folder + "/all");
    std::string reason;
    const auto began = Clock::now();
    const std::string pdf = office ? folder + "/document.pdf" : input;
    if (office && !worker.convert(input, "Impress MS PowerPoint 2007 XML", "impress_pdf_Export", pdf, reason)) {
        std::fprintf(stderr, "conversion failed: %s\n", reason.c_str());
        return false;
    }
    if (!renderer.countPages(pdf, out.pages, reason)) return false;
    out.pdf = secondsSince(began);
    const auto rendering = Clock::now();
    if (!renderer.render(pdf, folder + "/first", 1, reason)) return false;
    out.first = out.pdf + secondsSince(rendering);
    // All pages are rendered afresh from page 1 into their own folder, and the time is added to
    // pdf alone. With pdf at 2.0 s, a first page taking 0.3 s and all pages taking 4.0 s, first is
    // 2.3 and all is 6.0.
    const auto all = Clock::now();
    if (!renderer.render(pdf, folder + "/all", out.pages, reason)) return false;
    out.all = out.pdf + secondsSince(all);
    return true;
}

}  // namespace

int main() {
    // mkdtemp replaces the X's in place, so this must be a writable array.
    char pattern[] = "/tmp/docsbench-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    if (!makeBenchDocuments(folder + "/in")) return 1;
    std::string error;
    OfficeWorker::Settings settings;
    settings.workFolder = folder + "/work";
    std::filesystem::create_directories(settings.workFolder);
    OfficeWorker worker(settings);
    PageRenderer renderer{PageRenderer::Settings()};

    std::printf(
        "| document | worker | to first page image | to H5 page | to all pages | pages/s "
        "|\n|---|---|---|---|---|---|\n");
    // The start is timed once, ahead of the runs, and all four share this worker; the cold row
    // gets the start added afterwards.
    const auto coldStart = Clock::now();
    if (!worker.warmUp(error)) {
        std::fprintf(stderr, "worker: %s\n", error.c_str());
        return 1;
    }
    const double start = secondsSince(coldStart);
    for (const bool warm : {false, true}) {
        for (const bool office : {true, false}) {
            Figures f;
            const std::string input = folder + (office ? "/in/deck20.pptx" : "/in/paper50.pdf");
            if (!measure(worker, renderer, input, office, folder + "/out", f)) return 1;
            // Cold: the worker's start counts for the presentation (a PDF never needs it).
            const double extra = (!warm && office) ? start : 0;
            // The rate covers rendering only: 20 pages with all at 6.0 s and pdf at 2.0 s give 5.0
            // pages/s. The worker's start is left out of it.
            std::printf("| %s | %s | %.2f s | %.2f s | %.2f s | %.1f |\n",
                        office ? "20-slide presentation" : "50-page PDF", warm ? "warm" : "cold", f.first + extra,
                        f.pdf + extra, f.all + extra, f.pages / (f.all - f.pdf));
        }
    }
    // Read before stop(), while the process still exists; VmHWM is its peak so far, thus over all
    // the runs.
    std::printf("\nworker start %.2f s, LibreOffice peak memory %ld MB\n", start,
                zvproc::statusKiB(worker.officePid(), "VmHWM") / 1024);
    worker.stop();
    std::filesystem::remove_all(folder);
    return 0;
}
