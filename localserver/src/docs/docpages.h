#pragma once

#include <string>
#include <vector>

namespace orvane {
namespace localserver {

// The pages of the document services (ours, on Debian's pdf.js under "/docs/pdfjs/").
namespace docpages {

// A document's H5 page showing the PDF at `pdfAddress` (an address on this server).
std::string documentPage(const std::string& pdfAddress);
// The whiteboard page: one page over `backgroundAddress`.
std::string whiteboardPage(const std::string& backgroundAddress);
// The script both pages share ("/docs/pdfjs/zuvapage.js").
const char* pageScript();
// The document page's first script ("/docs/pdfjs/zuvaworker.js"): starts pdf.js's worker.
const char* workerScript();
// A small PDF of `lines` of text on one page of width x height points (the sample document and
// the whiteboard's background).
std::string textPdf(const std::vector<std::string>& lines, int width, int height);
// The same with one page per entry of `pages`.
std::string textPdfPages(const std::vector<std::vector<std::string>>& pages, int width, int height);

}  // namespace docpages

}  // namespace localserver
}  // namespace orvane
