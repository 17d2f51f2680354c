/*
 * Builds two small demo documents in memory and adds them to the courseware of the demo teacher
 * account when they are missing. The presentation is put together as XML parts and packed by a
 * small ZIP writer, while the handbook comes from the PDF helper in docpages. addMissing looks up
 * the teacher, then checks, builds, stores and records each document in turn. The builders take no
 * input and keep no state, so the documents have the same content on each run.
 */
#include "demodocuments.h"

#include <array>
#include <utility>
#include <vector>

#include "Sdk/v3/entity/api/conversionstatus.h"
#include "docpages.h"
#include "store/database.h"
#include "web/uploadstore.h"

namespace orvane {
namespace localserver {
namespace demodocuments {

namespace {

constexpr int kDemoCategory = 5;
constexpr int kDemoTag = 1;

// The CRC-32 that ZIP uses, one table step per byte. An empty text gives 0, and "123456789" gives
// 0xcbf43926, which is handy for checking a change.
uint32_t zipCrc32(const std::string& bytes) {
    // Built on the first call and kept; C++ makes the setup of a local static safe between
    // threads.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            // The checksum runs lowest bit first, so the shift goes right and the constant is the
            // polynomial with its bits reversed.
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    uint32_t crc = 0xffffffffu;
    for (unsigned char b : bytes) crc = table[(crc ^ b) & 0xff] ^ (crc >> 8);
    return crc ^ 0xffffffffu;
}

// ZIP numbers are stored low byte first whatever the machine, hence the bytes are pushed one by
// one: 0x0102 becomes 02 01.
void put16(std::string& out, uint32_t v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>((v >> 8) & 0xff));
}
// Low half first, so 0x04034b50 comes out as 50 4b 03 04, the "PK" mark at the start of an entry.
void put32(std::string& out, uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

// A ZIP package with its entries stored (an OOXML document needs no compression).
std::string storedZip(const std::vector<std::pair<std::string, std::string>>& entries) {
    // Day 1 in the low five bits, month 1 above them and 0 years since 1980: 1 + 32 = 33 = 0x21. A
    // fixed date keeps the package the same on each run.
    const uint32_t kDosDate = 0x21;  // 1980-01-01
    // The directory grows beside the entries in its own string, as it must come after all of them
    // but needs facts known while each one is written.
    std::string out, directory;
    for (const auto& entry : entries) {
        const uint32_t crc = zipCrc32(entry.second);
        const uint32_t size = static_cast<uint32_t>(entry.second.size());
        // Taken before the entry's header is written, because the directory must point at the
        // header and not at the data.
        const uint32_t offset = static_cast<uint32_t>(out.size());
        put32(out, 0x04034b50);
        for (uint32_t v : {20u, 0u, 0u, 0u, kDosDate}) put16(out, v);
        // Stored data has the same length packed and unpacked, so the size is written twice.
        for (uint32_t v : {crc, size, size}) put32(out, v);
        // The two lengths are the name and an extra field that is not used. A reader finds the
        // data by them, so they must match what is appended next.
        put16(out, static_cast<uint32_t>(entry.first.size()));
        put16(out, 0);
        out += entry.first + entry.second;

        put32(directory, 0x02014b50);
        // Much the same fields as in the local header, with one more version number in front. A
        // reader compares the two, so method, checksum and sizes must agree.
        for (uint32_t v : {20u, 20u, 0u, 0u, 0u, kDosDate}) put16(directory, v);
        for (uint32_t v : {crc, size, size}) put32(directory, v);
        for (uint32_t v : {static_cast<uint32_t>(entry.first.size()), 0u, 0u, 0u, 0u}) put16(directory, v);
        put32(directory, 0);
        put32(directory, offset);
        directory += entry.first;
    }
    // Read before the directory is appended; afterwards out.size() would give its end.
    const uint32_t directoryOffset = static_cast<uint32_t>(out.size());
    out += directory;
    put32(out, 0x06054b50);
    // Two disk numbers, both 0 for a single file, then the entry count for this disk and for the
    // whole package.
    for (uint32_t v : {0u, 0u, static_cast<uint32_t>(entries.size()), static_cast<uint32_t>(entries.size())})
        put16(out, v);
    put32(out, static_cast<uint32_t>(directory.size()));
    put32(out, directoryOffset);
    put16(out, 0);
    return out;
}

const char* const kXml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const char* const kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Ids run rId1, rId2 and so on in the order of the items. presentation() counts on this when it
// refers to its slides.
std::string relationships(const std::vector<std::pair<std::string, std::string>>& items) {
    std::string body;
    int id = 1;
    for (const auto& item : items) {
        body += "<Relationship Id=\"rId" + std::to_string(id++) + "\" Type=\"" + kRelNs + "/" + item.first +
                "\" Target=\"" + item.second + "\"/>";
    }
    return std::string(kXml) +
           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + body +
           "</Relationships>";
}

// The texts go into the XML as they are, so they must not contain an ampersand or a less-than
// sign.
std::string slide(const std::string& title, const std::string& line) {
    // Positions are in units of 914400 to the inch and the text size is in hundredths of a point,
    // so 4400 is 44 points. The box starts at 685800 and is 7772400 wide, which leaves an equal
    // margin on the right of a slide 9144000 wide.
    auto box = [](int id, int y, int size, const std::string& text) {
        return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) +
               "\" name=\"t\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"685800\" y=\"" +
               std::to_string(y) +
               "\"/><a:ext cx=\"7772400\" cy=\"1200000\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>"
               "</p:spPr><p:txBody><a:bodyPr/><a:p><a:r><a:rPr lang=\"en-US\" sz=\"" +
               std::to_string(size) + "\"/><a:t>" + text + "</a:t></a:r></a:p></p:txBody></p:sp>";
    };
    // Shape id 1 belongs to the group around the shapes, so the boxes take 2 and 3. The first box
    // ends at 1371600 + 1200000 = 2571600, above the second at 3200400.
    return std::string(kXml) +
           "<p:sld xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
           "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" xmlns:r=\"" +
           kRelNs +
           "\"><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
           "<p:grpSpPr/>" +
           box(2, 1371600, 4400, title) + box(3, 3200400, 2800, line) + "</p:spTree></p:cSld></p:sld>";
}

}  // namespace

std::string presentation() {
    const std::vector<std::pair<std::string, std::string>> slides = {
        {"Welcome to Orvane", "Live lessons, documents and a whiteboard"},
        {"Fractions", "1/2 + 1/4 = 3/4"},
        {"Thank you", "Questions? Raise your hand."}};
    const std::string slideType = "application/vnd.openxmlformats-officedocument.presentationml.slide+xml";
    std::string overrides =
        "<Override PartName=\"/ppt/presentation.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml\"/>";
    std::vector<std::pair<std::string, std::string>> presentationRels;
    std::string ids;
    std::vector<std::pair<std::string, std::string>> parts;
    // Each slide must be announced in three places besides its own part: the content types, the
    // relationships and the slide list. Leaving one out gives a package that does not open
    // properly.
    for (size_t i = 0; i < slides.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        overrides += "<Override PartName=\"/ppt/slides/slide" + n + ".xml\" ContentType=\"" + slideType + "\"/>";
        presentationRels.push_back({"slide", "slides/slide" + n + ".xml"});
        // Slide ids must be at least 256 in this format, so the three slides get 256, 257 and 258.
        // The rId number is i + 1, the same one relationships() gives the slide by its position.
        ids += "<p:sldId id=\"" + std::to_string(256 + i) + "\" r:id=\"rId" + n + "\"/>";
        parts.push_back({"ppt/slides/slide" + n + ".xml", slide(slides[i].first, slides[i].second)});
    }
    // Placed in front of the slides so that the content types come first in the package, where
    // readers expect them.
    parts.insert(
        parts.begin(),
        {{"[Content_Types].xml", std::string(kXml) +
                                     "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                                     "<Default Extension=\"rels\" "
                                     "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                                     "<Default Extension=\"xml\" ContentType=\"application/xml\"/>" +
                                     overrides + "</Types>"},
         {"_rels/.rels", relationships({{"officeDocument", "ppt/presentation.xml"}})},
         {"ppt/_rels/presentation.xml.rels", relationships(presentationRels)},
         {"ppt/presentation.xml",
          std::string(kXml) +
              "<p:presentation xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
              "xmlns:r=\"" +
              kRelNs + "\"><p:sldIdLst>" + ids +
              "</p:sldIdLst><p:sldSz cx=\"9144000\" cy=\"6858000\"/><p:notesSz cx=\"6858000\" "
              "cy=\"9144000\"/></p:presentation>"}});
    return storedZip(parts);
}

std::string handbook() {
    return docpages::textPdfPages({{"Orvane handbook", "1. Joining a lesson", "Log in and press Enter."},
                                   {"2. Documents", "Open a document from the library;", "every page turn is shared."}},
                                  960, 540);
}

// Returns how many documents were added. A second call normally adds none, since the rows of the
// first are found by owner and name.
int addMissing(Database& database, UploadStore& uploads, int64_t now) {
    const Json::Value teacher = database.row("SELECT user_id FROM users WHERE account = ?", {kTeacher});
    // Without the teacher's account there is nobody to own the documents, so nothing is stored.
    if (!teacher.isObject()) return 0;
    const int64_t teacherId = teacher["user_id"].asInt64();
    struct Document {
        const char* name;
        const char* extension;
        const char* type;
        // A function and not the bytes themselves, so a document is built only when it turns out
        // to be missing.
        std::string (*bytes)();
    };
    const Document documents[] = {
        {kPresentationName, "pptx", "application/octet-stream", &presentation},
        {kPdfName, "pdf", "application/pdf", &handbook},
    };
    int added = 0;
    for (const Document& document : documents) {
        if (database.number("SELECT COUNT(*) FROM courseware WHERE user_id = ? AND courseware_name = ?",
                            {teacherId, document.name}) > 0)
            continue;
        const std::string bytes = document.bytes();
        // The file is stored before the row is inserted, because the row needs its stored name. If
        // storing fails, this document is skipped and the next one still gets its turn.
        const std::string stored = uploads.storeOwn(bytes, document.extension, document.type);
        if (stored.empty()) continue;
        // The row starts with the queued conversion status and no result address. The document is
        // counted only when the insert returns a row number that is not negative.
        if (database.insert("INSERT INTO courseware(user_id, oct_id, courseware_name, courseware_url, file_size, "
                            "courseware_addtime, cat_id, tag_id, change_status, change_url, thumb_status, urls) "
                            "VALUES(?, '0', ?, ?, ?, ?, ?, ?, ?, '', 0, '[]')",
                            {teacherId, document.name, "files/" + stored, static_cast<int64_t>(bytes.size()), now,
                             kDemoCategory, kDemoTag, zuva::conversion::kQueued}) >= 0)
            ++added;
    }
    return added;
}

}  // namespace demodocuments
}  // namespace localserver
}  // namespace orvane
