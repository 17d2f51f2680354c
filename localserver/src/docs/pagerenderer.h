#pragma once

#include <chrono>
#include <string>

namespace orvane {
namespace localserver {

// Turns a PDF into "1.jpg" .. "N.jpg" with poppler's pdftoppm: page 1 first (the client shows it
// at once), then the rest in parallel ranges. Each picture is written under a temporary name and
// renamed into place when complete, so a listed page is always whole.
class PageRenderer {
public:
    struct Settings {
        std::string pdfinfo = "/usr/bin/pdfinfo";
        std::string pdftoppm = "/usr/bin/pdftoppm";
        int maxPages = 500;
        int parallelRanges = 2;
        int resolution = 96;
        std::chrono::milliseconds limit{60000};  // for the whole document
        unsigned long long addressSpaceBytes = 2ULL << 30;
    };

    explicit PageRenderer(const Settings& settings) : settings_(settings) {}

    // The page count of a readable, unencrypted PDF within the page cap; false with a reason.
    bool countPages(const std::string& pdf, int& pages, std::string& reason) const;
    // Renders every page into `folder`; false with a reason.
    bool render(const std::string& pdf, const std::string& folder, int pages, std::string& reason) const;

private:
    bool renderRange(const std::string& pdf, const std::string& folder, int first, int last,
                     std::chrono::steady_clock::time_point deadline, std::string& reason) const;

    Settings settings_;
};

}  // namespace localserver
}  // namespace orvane
