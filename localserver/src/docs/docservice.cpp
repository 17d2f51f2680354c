/*
 * Answers the document calls on the main HTTP port and shares the object store and document API
 * routes with the upload port. A conversion request is turned from an address into a stored path,
 * then into a job key that the converter is asked about; the client repeats the call until the
 * answer is done and then fetches the pages by that key. Addresses are built and recognised from
 * the host and port that install() records, so these must be set before a request or the library's
 * conversions need them. Request handlers for conversions and pages journal first, then let an
 * admin fault answer, then do their work.
 */
#include "docservice.h"

#include <httplib.h>

#include <cctype>
#include <ctime>
#include <fstream>
#include <iterator>

#include "Sdk/utils/jsonutil.h"
#include "Sdk/v3/entity/api/conversionstatus.h"
#include "childprocess.h"
#include "demodocuments.h"
#include "docpages.h"
#include "store/crypto.h"
#include "web/formfields.h"
#include "web/requestjournal.h"
#include "web/uploadstore.h"
#include "web/webfaults.h"

namespace orvane {
namespace localserver {

namespace {

// The HTTP status is 200 even for a refusal; the outcome travels in the body, so callers must put
// their code there.
void replyJson(httplib::Response& response, const Json::Value& body) {
    response.status = 200;
    response.set_content(zuva::json::write(body), "application/json");
}

// The transfer call's own fields for the admin API's "status" mode.
const WebFaults::Shape& transferFaultShape() {
    // Built on the first call and shared afterwards; initialisation of a local static is
    // thread-safe, so handlers on several threads may ask at once.
    static const WebFaults::Shape shape = [] {
        WebFaults::Shape s;
        s.failure = Json::Value(Json::objectValue);
        s.failure["code"] = std::to_string(zuva::conversion::kFailed);
        s.failure["msg"] = "fault set by the admin API";
        s.members = {"code", "msg", "data"};
        return s;
    }();
    return shape;
}

// The code goes out as text, as the services send it.
Json::Value transferAnswer(int code, const std::string& message) {
    // There is no "data" member here; only the finished answer in handleTransfer adds one.
    Json::Value body(Json::objectValue);
    body["code"] = std::to_string(code);
    body["msg"] = message;
    return body;
}

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// bytes above 0x7F may give as plain char.
std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// False means the file could not be opened. An empty file gives true with empty bytes, and on
// failure `bytes` keeps its old content.
bool readFile(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Names a page folder may serve: "N.jpg", the PDF and the H5 page.
bool isPageFileName(const std::string& name, std::string& contentType) {
    // `contentType` is set only when the name is accepted, so callers must not use it after false.
    if (name == "document.pdf") {
        contentType = "application/pdf";
        return true;
    }
    if (name == "index.html") {
        contentType = "text/html; charset=utf-8";
        return true;
    }
    const size_t dot = name.find('.');
    // The first dot decides, so "12.jpg" passes with dot at 2, while "1.2.jpg" fails because its
    // rest is ".2.jpg". A dot beyond 6 is refused, which allows one to six digits.
    if (dot == 0 || dot == std::string::npos || name.substr(dot) != ".jpg" || dot > 6) return false;
    for (size_t i = 0; i < dot; ++i)
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
    contentType = "image/jpeg";
    return true;
}

constexpr const char* kSamplePrefix = "/pdf-x5n483d0kv755lnmfi99ml3r/pdf/html/1/";
constexpr const char* kWhiteboardPath = "/hb/Whiteboard.html";
constexpr const char* kBackgroundPath = "/hb/background-03.13.jpg";
// Must stay equal to the output name given to pdftoppm in start(), plus the ".jpg" that tool
// appends.
constexpr const char* kBackgroundFile = "whiteboard-background.jpg";

void servePage(httplib::Response& response, const std::string& bytes, const char* contentType) {
    response.set_header("X-Content-Type-Options", "nosniff");
    response.set_content(bytes, contentType);
}

}  // namespace

DocService::DocService(const DocsOptions& options, const std::string& dataFolder, Database& database,
                       UploadStore& uploads, WebFaults& faults, RequestJournal& journal, ServerLog& log)
    : options_(options), database_(database), uploads_(uploads), faults_(faults), journal_(journal), log_(log) {
    // Settings are filled in before the converter is made from them; the converter in turn must
    // exist before the library conversions, which take a reference to it.
    Converter::Settings settings;
    settings.folder = dataFolder + "/docs";
    settings.limits = options.limits;
    settings.office.timings = options.office;
    settings.office.addressSpaceBytes = options.officeAddressSpaceBytes;
    settings.pages.maxPages = options.maxPages;
    settings.warmAtStart = options.warmAtStart;
    settings.timings = options.conversion;
    converter_.reset(new Converter(settings, log));
    objects_.reset(new ObjectStore(options.store, options.storeMaxBytes, uploads, faults, journal, log));
    api_.reset(new DocumentApi(database, uploads, faults, journal, log, options.limits.maxBytes));
    // Both callbacks capture `this` and read host_ and httpPort_ when called, not now, so it does
    // no harm that install() has yet to set them.
    library_.reset(new LibraryConversions(
        database, *converter_,
        [this](const std::string& address) {
            // The library keeps its own files as "files/<name>", uploads by their full address.
            const std::string prefix = "files/";
            // "files/a.pdf" is cut to "a.pdf" and checked by storedName; an empty result means no
            // such file and is passed on as an empty path.
            if (address.compare(0, prefix.size(), prefix) == 0) {
                const std::string name = ObjectStore::storedName(address.substr(prefix.size()));
                return name.empty() ? std::string() : uploads_.pathOf(name);
            }
            return storedPath(address);
        },
        [this](const std::string& key) { return rootOf(key); }, log));
}

std::string DocService::rootOf(const std::string& key) const {
    return "http://" + host_ + ":" + std::to_string(httpPort_.load()) + "/docs/" + key + "/";
}

// Runs stop() again even if the owner has already called it, so stopping must stay harmless when
// repeated.
DocService::~DocService() { stop(); }

bool DocService::start(std::string& error) {
    // Stops at the first failure: when the API cannot open, the converter is not started and
    // `error` holds the API's reason.
    if (!api_->open(error) || !converter_->start(error)) return false;
    if (options_.demoDocuments) {
        const int added = demodocuments::addMissing(database_, uploads_, static_cast<int64_t>(std::time(nullptr)));
        if (added > 0) log_.line("docs: " + std::to_string(added) + " demo document(s) added for conversion");
    }
    // The same objects serve the upload port, here under the "bucket" role and with the upload
    // store's larger body limit; install() adds them to the main port as "download". The lambda
    // keeps `this`, so the service must outlive its use.
    uploads_.addRoutes([this](httplib::Server& server, HttpListener& listener) {
        objects_->install(server, listener, "bucket", uploads_.maxBytes());
        api_->install(server);
    });
    // The whiteboard's background: one blank 16:9 page as a picture.
    const std::string folder = converter_->folderOf("");
    // The result for the empty key is used as a plain prefix, so it must end in a slash for the
    // names below to land inside the folder.
    const std::string blank = folder + ".whiteboard.pdf";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // PDF before pdftoppm opens it.
    std::ofstream(blank, std::ios::binary) << docpages::textPdf({}, 1280, 720);
    ChildProcess::Launch render;
    // At 72 dots per inch one point becomes one pixel, so the 1280 x 720 point page gives a 1280 x
    // 720 picture. With -singlefile no page number is added to the output name.
    render.argv = {
        "/usr/bin/pdftoppm", "-q", "-jpeg", "-singlefile", "-r", "72", blank, folder + "whiteboard-background"};
    std::string output, message;
    // A failed render is only logged and the service still starts; requests for the background
    // then get 404 unless an earlier picture is in the folder.
    if (!runProgram(render, std::chrono::milliseconds(30000), output, message))
        log_.line("docs: no whiteboard background: " + message);
    return true;
}

void DocService::stop() {
    // The library goes first because it hands work to the converter and must not do so once that
    // has stopped.
    library_->stop();
    converter_->stop();
}

void DocService::install(httplib::Server& server, HttpListener& listener, const std::string& host, int httpPort,
                         int64_t maxBodyBytes) {
    // Host and port come before the library's start and the routes, since rootOf() and
    // storedPath() read them from there. host_ is a plain string without a lock, so it must not
    // change once other threads can read it.
    host_ = host;
    httpPort_ = httpPort;
    objects_->install(server, listener, "download", maxBodyBytes);
    api_->install(server);
    library_->start();
    // The handlers registered from here on capture `this`, so the server must stop calling them
    // before the service is destroyed.
    server.Post(kTransferPath, [this](const httplib::Request& q, httplib::Response& r) { handleTransfer(q, r); });
    server.Get(R"(/docs/pdfjs/(.+))", [this](const httplib::Request& q, httplib::Response& r) { handlePdfjs(q, r); });
    // Takes exactly 32 lower-case hex digits and one path segment. "pdfjs" cannot match the key
    // part, so this route and the one above never compete.
    server.Get(R"(/docs/([0-9a-f]{32})/([^/]+))",
               [this](const httplib::Request& q, httplib::Response& r) { handleFile(q, r); });
    server.Get(kWhiteboardPath, [this](const httplib::Request& q, httplib::Response& r) {
        if (pageFault("docs/page", q, r)) return;
        servePage(r, docpages::whiteboardPage(kBackgroundPath), "text/html; charset=utf-8");
    });
    server.Get(kBackgroundPath, [this](const httplib::Request& q, httplib::Response& r) {
        if (pageFault("docs/page", q, r)) return;
        std::string bytes;
        // Read anew for each request, so a picture written later is picked up without a restart.
        if (!readFile(converter_->folderOf("") + kBackgroundFile, bytes)) {
            r.status = 404;
            return;
        }
        servePage(r, bytes, "image/jpeg");
    });
    server.Get(std::string(kSamplePrefix) + "index.html", [this](const httplib::Request& q, httplib::Response& r) {
        if (pageFault("docs/page", q, r)) return;
        // The relative address makes the browser ask for "sample.pdf" beside this page, which is
        // the route registered next.
        servePage(r, docpages::documentPage("sample.pdf"), "text/html; charset=utf-8");
    });
    server.Get(std::string(kSamplePrefix) + "sample.pdf", [this](const httplib::Request& q, httplib::Response& r) {
        if (pageFault("docs/page", q, r)) return;
        servePage(r, docpages::textPdf({"Orvane sample document", "If you can read this, documents show."}, 960, 540),
                  "application/pdf");
    });
    // Skips pageFault, so this handler neither journals the request nor lets a set fault hide the
    // converter's state.
    server.Get(kAdminPath, [this](const httplib::Request&, httplib::Response& r) {
        Json::Value body = converter_->describe();
        body["errorcode"] = 0;
        replyJson(r, body);
    });
}

std::string DocService::storedPath(const std::string& url) const {
    // The upload store's "/files/<name>", and the object store's "/<name>" on its bucket host (the
    // upload port: the address the uploader reports) and on its download host.
    const std::string uploadBase = "http://" + host_ + ":" + std::to_string(uploads_.port()) + "/";
    // The slash after the port is part of the comparison, so a base with port 80 does not match an
    // address with port 8080. Scheme and host must match letter for letter; another spelling of
    // the same machine is not recognised.
    const std::string downloadBase = "http://" + host_ + ":" + std::to_string(httpPort_.load()) + "/";
    std::string name;
    if (url.compare(0, uploadBase.size(), uploadBase) == 0) {
        // Both forms on the upload port end at the same file: "files/a.pdf" loses its first six
        // characters, and "a.pdf" stays as it is.
        name = url.substr(uploadBase.size());
        if (name.compare(0, 6, "files/") == 0) name = name.substr(6);
    } else if (url.compare(0, downloadBase.size(), downloadBase) == 0) {
        name = url.substr(downloadBase.size());
    } else {
        return std::string();
    }
    // storedName has the last word on what may reach the folder; its empty result becomes an empty
    // path, which handleTransfer refuses.
    const std::string stored = ObjectStore::storedName(name);
    return stored.empty() ? std::string() : uploads_.pathOf(stored);
}

void DocService::handleTransfer(const httplib::Request& request, httplib::Response& response) {
    FormFields form;
    std::string error;
    // The parse result is kept and acted on only after journaling and faults, so a malformed form
    // is still recorded and a set fault applies to it too.
    const bool parsed = form.parse(request.body, error);
    Json::Value params(Json::objectValue);
    for (const auto& field : form.fields()) params[field.key] = ServerLog::redact(field.value);
    journal_.record("docs/transfer", params, journalHeaders(request));
    if (faults_.apply("docs/transfer", std::string(), response, &transferFaultShape())) return;
    if (!parsed) return replyJson(response, transferAnswer(zuva::conversion::kBadRequest, "malformed form: " + error));

    const std::string url = form.get("download_url");
    const std::string target = form.get("target_type");
    const std::string md5 = form.get("md5");
    // Stays -1 when the field is absent, a value the digits-only check below cannot produce, so
    // the job key can tell absent from 0.
    int transformType = -1;
    if (form.has("transform_type")) {
        const std::string text = form.get("transform_type");
        // Six digits at most keep the value to 999999, so std::stoi cannot overflow; signs and
        // spaces are refused, so it cannot throw for bad text either.
        if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos)
            return replyJson(response, transferAnswer(zuva::conversion::kBadRequest, "transform_type must be a number"));
        transformType = std::stoi(text);
    }
    if (target != "jpg" && target != "html")
        return replyJson(response, transferAnswer(zuva::conversion::kBadRequest, "target_type must be jpg or html"));
    const std::string path = storedPath(url);
    if (path.empty())
        return replyJson(response, transferAnswer(zuva::conversion::kBadRequest, "download_url must name a file of this server"));

    // The key depends on address, target and transform type, so a client that repeats the same
    // request is asking about the same job.
    const std::string key = Converter::keyOf(url, target, transformType);
    Converter::Status status = converter_->ask(key, path, target);
    // The document is checked against the digest the client sent before anything is shown.
    if (!md5.empty() && status.state != Converter::State::Failed) {
        // A job that has already failed skips this check, so the client gets the conversion's own
        // reason. Otherwise the whole file is read on each call that carries a digest, also while
        // converting; a mismatch changes this answer, not the job.
        std::string bytes;
        if (!readFile(path, bytes)) return replyJson(response, transferAnswer(zuva::conversion::kFailed, "document not found"));
        // Only the client's digest is lowered, so upper-case hex is accepted as long as md5Hex
        // gives lower case.
        if (lower(md5) != crypto::md5Hex(bytes))
            return replyJson(response, transferAnswer(zuva::conversion::kFailed, "md5 mismatch"));
    }
    log_.line("http POST " + request.path + " from " + request.remote_addr + " docs: " + key + " " +
              stateName(status.state));
    switch (status.state) {
        case Converter::State::Done: {
            Json::Value body = transferAnswer(zuva::conversion::kDone, "success");
            // Indexing the missing "data" member creates it as an object. The client joins this
            // root with each name in file_transfer_result.
            body["data"]["file_transfer_root"] = rootOf(key);
            // Made an array explicitly so that a job without pages sends [] and not null.
            Json::Value pages(Json::arrayValue);
            for (const std::string& page : status.pages) pages.append(page);
            body["data"]["file_transfer_result"] = pages;
            return replyJson(response, body);
        }
        case Converter::State::Failed:
            return replyJson(response, transferAnswer(zuva::conversion::kFailed, status.reason));
        // Any state other than done or failed counts as still working, which tells the client to
        // ask again.
        default:
            return replyJson(response, transferAnswer(zuva::conversion::kWorking, "converting"));
    }
}

// Journals before the fault is applied, so faulted requests are recorded as well. After true the
// response is complete and the caller must return without touching it.
bool DocService::pageFault(const std::string& call, const httplib::Request& request, httplib::Response& response) {
    Json::Value params(Json::objectValue);
    params["path"] = ServerLog::redact(request.path);
    journal_.record(call, params, journalHeaders(request));
    return faults_.apply(call, std::string(), response);
}

void DocService::handleFile(const httplib::Request& request, httplib::Response& response) {
    const std::string key = request.matches[1];
    const std::string name = request.matches[2];
    if (pageFault("docs/page", request, response)) return;
    std::string contentType;
    std::string bytes;
    // The name check is a closed list, so a name such as ".." never becomes part of a path; the
    // key is checked again besides the route's pattern.
    if (!Converter::isKey(key) || !isPageFileName(name, contentType)) {
        response.status = 404;
        return;
    }
    const std::string folder = converter_->folderOf(key);
    if (name == "index.html") {
        // index.html is made on request and not read from the folder, so the PDF's presence
        // decides whether the page exists. Without this test the client would get a page pointing
        // at a missing document.
        if (!std::ifstream(folder + "/document.pdf", std::ios::binary)) {
            response.status = 404;
            return;
        }
        bytes = docpages::documentPage("document.pdf");
    } else if (!readFile(folder + "/" + name, bytes)) {
        response.status = 404;
        return;
    }
    response.set_header("X-Content-Type-Options", "nosniff");
    response.set_content(bytes, contentType.c_str());
}

void DocService::handlePdfjs(const httplib::Request& request, httplib::Response& response) {
    const std::string rest = request.matches[1];
    // pdf.js's own files by plain relative names, and our page script.
    if (rest.find("..") != std::string::npos || rest.find("//") != std::string::npos ||
        rest.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-./") !=
            std::string::npos) {
        response.status = 404;
        return;
    }
    // The length test comes first because rest.size() - 3 would wrap around for shorter names.
    const bool script = rest.size() > 3 && rest.compare(rest.size() - 3, 3, ".js") == 0;
    // With its charset the script type is not one the HTTP library compresses: it would compress
    // pdf.js's 2.3 MB for every page with the slowest Brotli setting, seconds of a page's first show.
    const std::string contentType = script ? "application/javascript; charset=utf-8" : "application/octet-stream";
    std::string bytes;
    if (rest == "zuvapage.js" || rest == "zuvaworker.js") {
        // Served from memory before the folder is looked at, so a file of the same name in the
        // pdf.js folder is never used.
        bytes = rest == "zuvapage.js" ? docpages::pageScript() : docpages::workerScript();
        // Our own scripts change with this server: asked again, they are cheap.
        response.set_header("Cache-Control", "no-cache");
    } else if (!readFile(options_.pdfjsFolder + "/" + rest, bytes)) {
        response.status = 404;
        return;
    } else {
        // pdf.js's files change only with its package: the next page takes them from the cache.
        response.set_header("Cache-Control", "public, max-age=86400");
    }
    response.set_header("X-Content-Type-Options", "nosniff");
    response.set_content(bytes, contentType.c_str());
}

}  // namespace localserver
}  // namespace orvane
