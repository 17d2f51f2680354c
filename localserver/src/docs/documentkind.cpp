/*
 * Works out what a document is from its bytes, never from its file name, and picks the matching
 * import and export filter names. sniffDocument checks the size, loads the file and compares its
 * first bytes; ZIP packages and OLE2 files go on to a closer look at the names inside them.
 * Nothing is unpacked: the ZIP limits are checked against the sizes that the package's directory
 * declares. On failure the result is false and reason holds a short text.
 */
#include "documentkind.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace orvane {
namespace localserver {

namespace {

constexpr int64_t kSmallEntryBytes = 1024 * 1024;  // entries below this unpack to any ratio
constexpr size_t kEndRecordSize = 22;
constexpr size_t kCentralEntrySize = 46;
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kCentralSignature = 0x02014b50;

// Reads the low byte first, so the bytes 50 4b give 0x4b50. There is no bounds check here; callers
// make sure that the bytes they ask for exist.
uint16_t le16(const std::string& b, size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}
uint32_t le32(const std::string& b, size_t at) { return le16(b, at) | (static_cast<uint32_t>(le16(b, at + 2)) << 16); }

// The size is tested first, so a file shorter than the magic simply does not match.
bool startsWith(const std::string& bytes, const char* magic, size_t length) {
    return bytes.size() >= length && std::memcmp(bytes.data(), magic, length) == 0;
}

// For ASCII only: "Book" becomes B 0 o 0 o 0 k 0, the little-endian UTF-16 form in which OLE2
// directories keep stream names.
std::string utf16(const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
        out.push_back(c);
        out.push_back('\0');
    }
    return out;
}

void setKind(DocumentKind& kind, DocumentKind::Family family, const char* import, const char* exportFilter,
             const char* name) {
    kind.family = family;
    kind.importFilter = import;
    kind.exportFilter = exportFilter;
    kind.name = name;
}

// The central directory of a ZIP package: entry names, with the unpacked sizes bounded.
bool sniffZip(const std::string& bytes, const DocumentLimits& limits, DocumentKind& kind, std::string& reason) {
    // Also protects the unsigned subtraction below, which would wrap around for fewer than 22
    // bytes.
    if (bytes.size() < kEndRecordSize) {
        reason = "truncated zip package";
        return false;
    }
    size_t end = std::string::npos;
    // The end record may be followed by a comment of up to 65535 bytes, so it cannot start any
    // earlier than this. For 100000 bytes the search stops at 34443.
    const size_t lowest = bytes.size() > 65535 + kEndRecordSize ? bytes.size() - 65535 - kEndRecordSize : 0;
    // Searches backwards. The condition lowers at before the body runs, so the first position
    // tried is size - 22, lowest itself is still tried, and the unsigned counter does not wrap at
    // 0.
    for (size_t at = bytes.size() - kEndRecordSize + 1; at-- > lowest;) {
        if (le32(bytes, at) == kEndSignature) {
            end = at;
            break;
        }
    }
    if (end == std::string::npos) {
        reason = "truncated zip package";
        return false;
    }
    const uint16_t entries = le16(bytes, end + 10);
    const uint32_t directorySize = le32(bytes, end + 12);
    const uint32_t directoryOffset = le32(bytes, end + 16);
    // Added in 64 bits, as two large 32-bit values could wrap and pass. The directory has to end
    // before the end record begins.
    if (static_cast<uint64_t>(directoryOffset) + directorySize > end) {
        reason = "truncated zip package";
        return false;
    }
    if (entries > limits.maxZipEntries) {
        reason = "too many zip entries";
        return false;
    }
    bool word = false, presentation = false, workbook = false, encrypted = false;
    int64_t unpacked = 0;
    size_t at = directoryOffset;
    for (uint16_t i = 0; i < entries; ++i) {
        // Checked before any field is read, so the fixed 46 bytes of the entry lie inside the
        // buffer. The variable part gets its own check once its lengths are known.
        if (at + kCentralEntrySize > end || le32(bytes, at) != kCentralSignature) {
            reason = "truncated zip package";
            return false;
        }
        const uint32_t packed = le32(bytes, at + 20);
        const uint32_t size = le32(bytes, at + 24);
        const size_t nameLength = le16(bytes, at + 28);
        const size_t extra = le16(bytes, at + 30) + static_cast<size_t>(le16(bytes, at + 32));
        if (at + kCentralEntrySize + nameLength + extra > end) {
            reason = "truncated zip package";
            return false;
        }
        // This value is the ZIP64 mark for "the real size is in the extra field", which is not
        // read here, so such a package is refused.
        if (packed == 0xffffffffu || size == 0xffffffffu) {
            reason = "zip inflation too large";
            return false;
        }
        unpacked += size;
        // The total counts every entry, small ones too; the ratio applies only above 1 MiB. An
        // entry of 2097152 bytes packed into 1024 has a ratio of 2048. A packed size of 0 counts
        // as 1, so the limit does not become zero.
        if (unpacked > limits.maxUnpackedBytes ||
            (size > kSmallEntryBytes &&
             static_cast<int64_t>(size) > limits.maxZipRatio * std::max<int64_t>(packed, 1))) {
            reason = "zip inflation too large";
            return false;
        }
        const std::string name = bytes.substr(at + kCentralEntrySize, nameLength);
        word = word || name == "word/document.xml";
        presentation = presentation || name == "ppt/presentation.xml";
        workbook = workbook || name == "xl/workbook.xml";
        encrypted = encrypted || name == "EncryptedPackage";
        at += kCentralEntrySize + nameLength + extra;
    }
    using F = DocumentKind::Family;
    // The order decides if a package holds more than one of these names: presentation, then text,
    // then workbook.
    if (presentation) {
        setKind(kind, F::Presentation, "Impress MS PowerPoint 2007 XML", "impress_pdf_Export", "pptx");
    } else if (word) {
        setKind(kind, F::Text, "MS Word 2007 XML", "writer_pdf_Export", "docx");
    } else if (workbook) {
        setKind(kind, F::Spreadsheet, "Calc MS Excel 2007 XML", "calc_pdf_Export", "xlsx");
    } else {
        reason = "unknown file type";
        return false;
    }
    return true;
}

// An OLE2 compound file: the stream names say what it holds; an encrypted OOXML package lives in
// one too.
bool sniffCompound(const std::string& bytes, DocumentKind& kind, std::string& reason) {
    using F = DocumentKind::Family;
    // Searches the whole file for the names instead of walking the directory. Encryption is tested
    // first, so its reason wins over any kind found below.
    if (bytes.find(utf16("EncryptedPackage")) != std::string::npos ||
        bytes.find(utf16("EncryptionInfo")) != std::string::npos) {
        reason = "encrypted document";
        return false;
    }
    // The first match decides: a file with both "PowerPoint Document" and "Workbook", such as
    // slides with an embedded sheet, is taken as a presentation.
    if (bytes.find(utf16("PowerPoint Document")) != std::string::npos) {
        setKind(kind, F::Presentation, "MS PowerPoint 97", "impress_pdf_Export", "ppt");
    } else if (bytes.find(utf16("WordDocument")) != std::string::npos) {
        setKind(kind, F::Text, "MS Word 97", "writer_pdf_Export", "doc");
    } else if (bytes.find(utf16("Workbook")) != std::string::npos || bytes.find(utf16("Book")) != std::string::npos) {
        setKind(kind, F::Spreadsheet, "MS Excel 97", "calc_pdf_Export", "xls");
    } else {
        reason = "unknown file type";
        return false;
    }
    return true;
}

}  // namespace

bool sniffDocument(const std::string& path, const DocumentLimits& limits, DocumentKind& kind, std::string& reason) {
    // Opening at the end lets tellg give the size, so an oversized file is refused before any of
    // it is loaded.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        reason = "file not found";
        return false;
    }
    const std::streamoff size = in.tellg();
    if (size <= 0) {
        reason = "empty file";
        return false;
    }
    if (size > limits.maxBytes) {
        reason = "file too large";
        return false;
    }
    // Without this the read would start at the end and yield nothing.
    in.seekg(0);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    using F = DocumentKind::Family;
    // Reset only after the size checks: an earlier failure leaves the caller's kind untouched,
    // while an unknown type leaves it at its defaults.
    kind = DocumentKind();
    if (startsWith(bytes, "%PDF-", 5)) {
        setKind(kind, F::Pdf, "", "", "pdf");
        return true;
    }
    if (startsWith(bytes, "\x89PNG\r\n\x1a\n", 8)) {
        setKind(kind, F::Picture, "PNG - Portable Network Graphic", "draw_pdf_Export", "png");
        return true;
    }
    if (startsWith(bytes, "\xff\xd8\xff", 3)) {
        setKind(kind, F::Picture, "JPG - JPEG", "draw_pdf_Export", "jpg");
        return true;
    }
    // Matches the header of a first entry. An empty ZIP starts with its end record instead and is
    // reported as an unknown file type.
    if (startsWith(bytes, "PK\x03\x04", 4)) return sniffZip(bytes, limits, kind, reason);
    if (startsWith(bytes, "\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", 8)) return sniffCompound(bytes, kind, reason);
    reason = "unknown file type";
    return false;
}

}  // namespace localserver
}  // namespace orvane
