#pragma once

#include <cstdint>
#include <string>

namespace orvane {
namespace localserver {

// What an uploaded file is, judged from its bytes alone (the name a user gave it means nothing):
// the import filter LibreOffice is forced to use and the export filter that makes its PDF.
struct DocumentKind {
    enum class Family { Unknown, Pdf, Picture, Text, Presentation, Spreadsheet };
    Family family = Family::Unknown;
    std::string importFilter;  // empty for a PDF (no office step)
    std::string exportFilter;
    std::string name;  // "pdf", "png", "docx", ... for logs and listings
};

struct DocumentLimits {
    int64_t maxBytes = 50LL * 1024 * 1024;
    // A ZIP package may unpack to this much in all, each entry at most `maxZipRatio` times its
    // packed size (small entries aside), with at most `maxZipEntries` entries.
    int64_t maxUnpackedBytes = 300LL * 1024 * 1024;
    int64_t maxZipRatio = 200;
    int maxZipEntries = 5000;
};

// Reads the file at `path` and names its kind; false with a reason ("empty file", "encrypted
// document", "zip inflation too large", "unknown file type", ...) for anything not to convert.
bool sniffDocument(const std::string& path, const DocumentLimits& limits, DocumentKind& kind, std::string& reason);

}  // namespace localserver
}  // namespace orvane
