#pragma once

#include "converter.h"
#include "objectstore.h"

namespace orvane {
namespace localserver {

// The document services' limits and periods (they run with the web services' data folder).
struct DocsOptions {
    bool enabled = false;  // the program turns them on with the web services
    DocumentLimits limits;
    OfficeWorker::Timings office;
    Converter::Timings conversion;
    unsigned long long officeAddressSpaceBytes = 4ULL << 30;
    int maxPages = 500;
    bool warmAtStart = true;
    // Adds teacher1's two real documents at start when missing; their conversion starts
    // LibreOffice, so the program asks for them only with --docs-warm.
    bool demoDocuments = false;
    std::string pdfjsFolder = "/usr/share/javascript/pdf";
    // The object store's bucket; the program takes them from the environment.
    ObjectStore::Credentials store;
    int64_t storeMaxBytes = 100LL * 1024 * 1024;
};

}  // namespace localserver
}  // namespace orvane
