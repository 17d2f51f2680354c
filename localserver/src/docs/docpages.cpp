#include "docpages.h"

namespace orvane {
namespace localserver {
namespace docpages {

namespace {

constexpr const char* kScript =
#include "pagescript.js.inc"
    ;

// Scripts only from this server (and the web channel's own from the client's resources); the
// page never loads anything from elsewhere.
// `early`: scripts that run before pdf.js (the document page's worker start).
std::string page(const std::string& attributes, const std::string& early) {
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>page</title>\n"
           "<link rel=\"icon\" href=\"data:,\">\n"
           "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'self'; script-src 'self' qrc:; "
           "style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; worker-src 'self' blob:; "
           "connect-src 'self'\">\n"
           "<style>html,body{margin:0;height:100%;background:#fff;overflow:hidden}"
           "#stage{position:relative;width:100%;height:100%}canvas{position:absolute;left:0;top:0}</style>\n"
           "</head><body " +
           attributes + "><div id=\"stage\"><canvas id=\"page\"></canvas><canvas id=\"ink\"></canvas></div>\n" + early +
           "<script src=\"/docs/pdfjs/build/pdf.js\"></script>\n"
           "<script src=\"qrc:///qtwebchannel/qwebchannel.js\"></script>\n"
           "<script src=\"/docs/pdfjs/zuvapage.js\"></script>\n"
           "</body></html>\n";
}

// Addresses come from this server only; still, nothing but plain URL characters goes into the attribute.
std::string attributeSafe(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != '"' && c != '<' && c != '>' && c != '&' && c != '\'' && static_cast<unsigned char>(c) >= 0x20)
            out.push_back(c);
    return out;
}

std::string pdfText(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '(' || c == ')' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

}  // namespace

std::string documentPage(const std::string& pdfAddress) {
    return page("data-pdf=\"" + attributeSafe(pdfAddress) + "\"",
                "<script src=\"/docs/pdfjs/zuvaworker.js\"></script>\n");
}

std::string whiteboardPage(const std::string& backgroundAddress) {
    return page("data-background=\"" + attributeSafe(backgroundAddress) + "\"", std::string());
}

const char* pageScript() { return kScript; }

const char* workerScript() {
    // pdf.js's worker, started before pdf.js itself: its 1.9 MB are fetched and compiled on the
    // worker's thread while the page's thread runs pdf.js, not after it.
    return "window.zuvaPdfWorker = new Worker(\"/docs/pdfjs/build/pdf.worker.js\");\n";
}

std::string textPdf(const std::vector<std::string>& lines, int width, int height) {
    return textPdfPages({lines}, width, height);
}

std::string textPdfPages(const std::vector<std::vector<std::string>>& pages, int width, int height) {
    // Objects: catalog, page tree, font, then a page and its contents for each page.
    std::string kids;
    for (size_t page = 0; page < pages.size(); ++page) kids += std::to_string(4 + 2 * page) + " 0 R ";
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    for (size_t page = 0; page < pages.size(); ++page) {
        std::string content = "BT /F1 36 Tf 60 " + std::to_string(height - 100) + " Td 44 TL";
        for (const std::string& line : pages[page]) content += " (" + pdfText(line) + ") Tj T*";
        content += " ET";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) + " " +
                          std::to_string(height) + "] /Resources << /Font << /F1 3 0 R >> >> /Contents " +
                          std::to_string(5 + 2 * page) + " 0 R >>");
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    }
    std::string out = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        std::string number = std::to_string(offset);
        out += std::string(10 - number.size(), '0') + number + " 00000 n \n";
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

}  // namespace docpages
}  // namespace localserver
}  // namespace orvane
