#pragma once

// The web API client's calls against the local web services: one test class per group of calls, run
// one after the other by main() against one server, with a student and a teacher signed on.

#include <QJsonObject>
#include <QStringList>

class ApiWrapper;
class LocalWebServer;

// Generous bounds for a loaded machine under sanitizers.
constexpr int kReplyLimitMs = 30000;

struct WebCallsContext {
    LocalWebServer* server = nullptr;
    QJsonObject student1;  // log-in replies
    QJsonObject teacher1;
};
WebCallsContext& webCalls();
inline LocalWebServer& server() { return *webCalls().server; }

// Records every message written while it lives (QTest puts its own handler in place for each test
// class, so recording starts inside the test), passing each on to the handler it replaced.
class MessageRecorder {
public:
    MessageRecorder();
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;
    QStringList lines() const;
};

// Stores the log-in reply of `account` ("student1" or "teacher1") in the wrapper's log-in record.
void logInAs(ApiWrapper& wrapper, const QString& account);

int runLessonCallTests(int argc, char** argv);
int runUploadCallTests(int argc, char** argv);
int runCoursewareCallTests(int argc, char** argv);
int runSchoolInfoCallTests(int argc, char** argv);
