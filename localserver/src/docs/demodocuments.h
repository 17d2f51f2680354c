#pragma once

#include <cstdint>
#include <string>

namespace orvane {
namespace localserver {

class Database;
class UploadStore;

// The demo teacher's two real documents in the courseware library, a presentation and a PDF, made
// here. Each is added (status "added", so the library converts it) when teacher1 has no
// courseware of its name; the demo school's other rows stay as they are.
namespace demodocuments {

constexpr const char* kTeacher = "teacher1";
constexpr const char* kPresentationName = "Orvane tour";
constexpr const char* kPdfName = "Orvane handbook";

// How many documents were added (0 when both are there, or there is no teacher1).
int addMissing(Database& database, UploadStore& uploads, int64_t now);

// The documents' bytes: a three-slide PPTX and a two-page PDF.
std::string presentation();
std::string handbook();

}  // namespace demodocuments

}  // namespace localserver
}  // namespace orvane
