// The shared start of the client test programs that run several test classes in one process: a
// temporary application folder (and, where the program asks, a temporary per-user configuration folder,
// where the client log writes), the library's owner, then each class's runner in turn.
#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <initializer_list>
#include <memory>

#include "common/clientservices.h"
#include "zvsdkowner.h"

// What a program's main owns around its application object: the library's parts, then the client's
// services (destroyed first).
struct ProgramOwners {
    std::unique_ptr<zuva::ZvSdkOwner> sdk;
    std::unique_ptr<ClientServices> services;
};

class ClientTestFolders {
public:
    enum ConfigHome { SharedConfigHome, OwnConfigHome };
    // Web services: a refusing port of this machine until a test names its local server, or (for the
    // tests of a first start) the built-in addresses.
    enum WebServices { LocalWebServices, BuiltInWebServices };
    // Call before the application object exists: the configuration folder is read when it starts.
    explicit ClientTestFolders(ConfigHome configHome = SharedConfigHome, WebServices web = LocalWebServices);
    ~ClientTestFolders();
    ClientTestFolders(const ClientTestFolders&) = delete;
    ClientTestFolders& operator=(const ClientTestFolders&) = delete;

    bool isValid() const;

private:
    QTemporaryDir m_configHome;
    QTemporaryDir m_applicationFolder;
    bool m_ownConfigHome;
    // The library's parts and the client's services, as a program's main owns them: made by the
    // program's first folders (a class run by runTestClasses makes folders of its own inside its
    // program's), destroyed with them, after the application object.
    std::unique_ptr<ProgramOwners> m_owners;
};

// The owners of the library's parts and of the client's services for a test program, as a program's
// main has them: new ones, or null for those the program has already (its first folders, log capture
// or class runner made them).
std::unique_ptr<ProgramOwners> ownLibraryUnlessOwned();

// The folder of the running program's ClientTestFolders.
QString testApplicationFolder();

class MOption;
// Points the client's web API, sign-on, event-log and signal-select addresses at base (a scheme,
// host and port) in options: the addresses every web service of the tests shares.
void pointWebApiAt(MOption* options, const QString& base);

// Whether the command line names test functions and each has "Realtime" in its name: such a run
// (one CTest entry per function) makes the process's singletons with the product's timings, any other
// run with short ones.
bool runsOnlyRealtimeFunctions(int argc, char** argv);

// True when the program was started only to list its functions ("-functions", as the build does
// after every link): a main skips its costly set-up (local server, sign-ons) then.
bool listsFunctionsOnly(int argc, char** argv);

// The signalling periods of the client tests, in this process and in the peer program they start:
// retries and pauses short, the limits that tell a lost link at the product's (a loaded machine must
// not look like a lost link). Runs of Realtime functions only keep the product's periods.
extern const char* const kShortSignalTimings;
// Makes this process's signalling parts with kShortSignalTimings (call before the first log-in);
// false when they were made already.
bool useShortSignalTimings();
// The peer program's arguments for the same periods.
QStringList peerSignalTimingsArguments();

// Exit status of a run whose every test function skipped itself and none failed: CTest reports
// such an entry as skipped (SKIP_RETURN_CODE, cmake/ZvQtTestDiscovery.cmake), not as passed.
constexpr int kAllSkippedExitCode = 77;

// QTest::qExec, with the SDKs' work ended between the last test function and the end of Qt Test's
// loggers: a library thread's log line reaches Qt through the client's log bridge, and after its
// loggers have gone Qt Test's message handler aborts the program. The SDKs are not used afterwards.
// Every client test program ends through it; under runTestClasses only the last class ends the SDKs.
// A run whose every test function skipped itself returns kAllSkippedExitCode.
int execTestsThenEndSdks(QObject* tests, int argc, char** argv);

// QTEST_MAIN and QTEST_GUILESS_MAIN of a client test program, ending through execTestsThenEndSdks.
// The program's settings live in its own temporary folder: beside the program they would be shared by
// every test program of the folder, and CTest runs each test function as a process of its own, in
// parallel, so one run's server addresses would reach another's.
#define ZV_TEST_MAIN_WITH(Application, TestClass)        \
    int main(int argc, char** argv) {                    \
        ClientTestFolders folders;                       \
        if (!folders.isValid()) return 1;                \
        Application app(argc, argv);                     \
        app.setAttribute(Qt::AA_Use96Dpi, true);         \
        TestClass tests;                                 \
        QTEST_SET_MAIN_SOURCE_PATH                       \
        return execTestsThenEndSdks(&tests, argc, argv); \
    }
#define ZV_QTEST_MAIN(TestClass) ZV_TEST_MAIN_WITH(QApplication, TestClass)
#define ZV_QTEST_GUILESS_MAIN(TestClass) ZV_TEST_MAIN_WITH(QCoreApplication, TestClass)

using TestClassRunner = int (*)(int argc, char** argv);
// Runs every runner, even after a failure; returns the number of failed tests.
int runTestClasses(int argc, char** argv, std::initializer_list<TestClassRunner> runners);

// A program of one test class: its folders, its application object (QCoreApplication for the base
// library, QApplication for widgets), then the class.
template <class Application, class TestClass>
int runTestClassInFolders(int argc, char** argv,
                          ClientTestFolders::ConfigHome configHome = ClientTestFolders::SharedConfigHome,
                          ClientTestFolders::WebServices web = ClientTestFolders::LocalWebServices) {
    ClientTestFolders folders(configHome, web);
    if (!folders.isValid()) return 1;
    Application app(argc, argv);
    TestClass tests;
    return execTestsThenEndSdks(&tests, argc, argv);
}
