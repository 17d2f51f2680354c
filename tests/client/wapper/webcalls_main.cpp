/*
 * Runs four test classes for the web API client one after the other against a single local web
 * server. main() starts the server and signs a student and a teacher on once; their log-in replies
 * stay in a shared context, from which logInAs() fills a test's wrapper. MessageRecorder swaps in
 * a message handler that appends to a global list, so only one recorder may live at a time.
 */
#include <QCoreApplication>
#include <mutex>

#include "clienttestmain.h"
#include "localwebserver.h"
#include "wapper/apiwrapper.h"
#include "webcallstests.h"
#include "webtestlogin.h"

namespace {

QtMessageHandler g_previousHandler = nullptr;
// Qt's own threads may write messages too. A standard mutex, which the thread sanitizer sees.
std::mutex g_linesMutex;
QStringList g_lines;

void recordingHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    {
        std::lock_guard<std::mutex> lock(g_linesMutex);
        g_lines.append(message);
    }
    // Called after the lock is released, so the other handler's work is not done under this mutex.
    if (g_previousHandler) g_previousHandler(type, context, message);
}

}  // namespace

MessageRecorder::MessageRecorder() {
    std::lock_guard<std::mutex> lock(g_linesMutex);
    g_lines.clear();
    g_previousHandler = qInstallMessageHandler(recordingHandler);
}

MessageRecorder::~MessageRecorder() { qInstallMessageHandler(g_previousHandler); }

// Returns a copy taken under the lock, so a test can go through it while messages still arrive.
QStringList MessageRecorder::lines() const {
    std::lock_guard<std::mutex> lock(g_linesMutex);
    return g_lines;
}

WebCallsContext& webCalls() {
    static WebCallsContext context;
    return context;
}

void logInAs(ApiWrapper& wrapper, const QString& account) {
    // An account other than teacher1 gets the student's reply.
    logInForTests(wrapper, account == "teacher1" ? webCalls().teacher1 : webCalls().student1);
}

namespace {
bool startServerAndSignOn(LocalWebServer& server) {
    if (!startWebServicesForProgram(server)) return false;
    ApiWrapper wrapper;
    webCalls().student1 = signOnForTests(wrapper.privatePart(), "student1", "orvaneLearn1");
    webCalls().teacher1 = signOnForTests(wrapper.privatePart(), "teacher1", "orvaneTeach1");
    // An empty reply counts as a failed sign-on and makes main() return 1.
    return !webCalls().student1.isEmpty() && !webCalls().teacher1.isEmpty();
}
}  // namespace

int main(int argc, char** argv) {
    ClientTestFolders folders(ClientTestFolders::OwnConfigHome);
    if (!folders.isValid()) return 1;
    QCoreApplication app(argc, argv);

    LocalWebServer server;
    // Merely listing the test functions needs no server, so it is not started then.
    if (!listsFunctionsOnly(argc, argv) && !startServerAndSignOn(server)) return 1;
    webCalls().server = &server;

    return runTestClasses(argc, argv,
                          {runLessonCallTests, runUploadCallTests, runCoursewareCallTests, runSchoolInfoCallTests});
}
