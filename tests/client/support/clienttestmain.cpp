#include "clienttestmain.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaMethod>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <vector>

#include "../../sdk/support/sockets.h"
#include "Sdk/zvsignalsdk.h"
#include "common/moption.h"
#include "common/processenvironment.h"
#include "common/serverconfig.h"
#include "wapper/sdkshutdown.h"
#include "zvsdkowner.h"

namespace {
QString g_applicationFolder;
// Set while runTestClasses has further classes to run in this process, which still need the SDKs.
bool g_moreClassesFollow = false;

// Until a test points the client at its local server, every web service is a refusing port of this
// machine: calls fail at once, and no test looks up the product's real host names (a slow answer
// from the resolver lands in a later test function).
void keepWebServicesOnThisMachine() {
    const QString closed = QString("http://127.0.0.1:%1").arg(zvtest::refusedPort());
    pointWebApiAt(MOption::instance(), closed);
    for (const char* key : {ServerConfig::kBackupApiUrl, ServerConfig::kMediaUrl, ServerConfig::kConversionUrl,
                            ServerConfig::kDocApiUrl, ServerConfig::kRecordUrl})
        MOption::instance()->setOption(closed, key, ServerConfig::kGroup);
}
}  // namespace

std::unique_ptr<ProgramOwners> ownLibraryUnlessOwned() {
    auto owners = std::make_unique<ProgramOwners>();
    if (!zuva::ZvSdkOwner::exists()) owners->sdk = std::make_unique<zuva::ZvSdkOwner>();
    if (!ClientServices::exists()) owners->services = std::make_unique<ClientServices>();
    return owners;
}

ClientTestFolders::ClientTestFolders(ConfigHome configHome, WebServices web)
    : m_ownConfigHome(configHome == OwnConfigHome) {
    m_owners = ownLibraryUnlessOwned();
    presetLibraryEnvironment();
    if (!isValid()) return;
    if (m_ownConfigHome) qputenv("XDG_CONFIG_HOME", m_configHome.path().toUtf8());
    g_applicationFolder = m_applicationFolder.path();
    setAppDataPathForTesting(g_applicationFolder);
    if (web == LocalWebServices) keepWebServicesOnThisMachine();
}

ClientTestFolders::~ClientTestFolders() {
    m_owners.reset();
    g_applicationFolder.clear();
}

bool ClientTestFolders::isValid() const {
    return m_applicationFolder.isValid() && (!m_ownConfigHome || m_configHome.isValid());
}

QString testApplicationFolder() { return g_applicationFolder; }

void pointWebApiAt(MOption* options, const QString& base) {
    for (const char* key : {ServerConfig::kApiUrl, ServerConfig::kSignOnUrl, ServerConfig::kSecondSignOnUrl,
                            ServerConfig::kEventLogUrl, ServerConfig::kWebSiteUrl, ServerConfig::kMasterClassUrl})
        options->setOption(base, key, ServerConfig::kGroup);
    options->setOption(base + "/server/select.do", ServerConfig::kSignalSelectUrl, ServerConfig::kGroup);
}

const char* const kShortSignalTimings =
    "selectRetryMs=100,reconnectDelayMs=100,reloadPauseMs=100,joinRetryMs=100,connectPollMs=100,"
    "publishRetryMs=100,statusRetryMs=100,republishDelayMs=100,rpcResendMs=100";

namespace {
bool runsOnlyRealtimeFunctions(const QStringList& arguments) {
    static const QStringList withValue{"-o",       "-maxwarnings", "-eventdelay", "-keydelay",     "-mousedelay",
                                       "-seed",    "-iterations",  "-median",     "-minimumvalue", "-minimumtotal",
                                       "-platform"};
    int functions = 0;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument.startsWith('-')) {
            if (withValue.contains(argument)) ++i;
            continue;
        }
        if (!argument.contains("Realtime")) return false;
        ++functions;
    }
    return functions > 0;
}

bool runsOnlyRealtimeFunctionsOfThisProcess() { return runsOnlyRealtimeFunctions(QCoreApplication::arguments()); }
}  // namespace

bool useShortSignalTimings() {
    static bool configured = false;
    if (!configured && !runsOnlyRealtimeFunctionsOfThisProcess())
        configured = zuva::ZvSignalSdk::configureTimings(kShortSignalTimings);
    return configured || runsOnlyRealtimeFunctionsOfThisProcess();
}

QStringList peerSignalTimingsArguments() {
    if (runsOnlyRealtimeFunctionsOfThisProcess()) return {};
    return {"--timings", kShortSignalTimings};
}

int runTestClasses(int argc, char** argv, std::initializer_list<TestClassRunner> runners) {
    // One owner of the library's parts for every class (unless the program's folders made it).
    const std::unique_ptr<ProgramOwners> owners = ownLibraryUnlessOwned();
    // CTest runs each class's functions as entries of their own (cmake/ZvQtTestDiscovery.cmake):
    // ZV_TEST_CLASS=count asks how many classes there are, ZV_TEST_CLASS=N runs only the N-th, since
    // Qt Test ends the program on a function name its class does not have.
    const QByteArray only = qgetenv("ZV_TEST_CLASS");
    if (only == "count") {
        std::printf("test classes: %d\n", int(runners.size()));
        return 0;
    }
    bool isIndex = false;
    const int index = only.toInt(&isIndex);
    if (!only.isEmpty() && (!isIndex || index < 0 || index >= int(runners.size()))) {
        std::fprintf(stderr, "ZV_TEST_CLASS=%s: no such test class\n", only.constData());
        return 1;
    }
    int failures = 0;
    int ran = 0;
    int allSkipped = 0;
    const int count = int(runners.size());
    for (int i = 0; i < count; ++i) {
        if (!only.isEmpty() && i != index) continue;
        g_moreClassesFollow = only.isEmpty() && i + 1 < count;
        const int result = runners.begin()[i](argc, argv);
        ++ran;
        if (result == kAllSkippedExitCode)
            ++allSkipped;
        else
            failures += result;
    }
    return failures == 0 && ran > 0 && allSkipped == ran ? kAllSkippedExitCode : failures;
}

bool runsOnlyRealtimeFunctions(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    return runsOnlyRealtimeFunctions(arguments);
}

bool listsFunctionsOnly(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-functions") == 0) return true;
    return false;
}

namespace {
bool choosesOutput(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-o") == 0) return true;
    return false;
}

// Whether the run's TAP log shows test functions (or rows) that all skipped themselves, or a skipped
// initTestCase (which skips them all).
bool everyFunctionSkipped(const QString& tapLog) {
    QFile file(tapLog);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    int functions = 0;
    int skipped = 0;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        const bool passed = line.startsWith("ok ");
        if (!passed && !line.startsWith("not ok ")) continue;
        const bool skip = passed && line.contains(" # SKIP");
        if (line.contains(" - initTestCase(")) {
            if (skip) return true;
            continue;
        }
        if (line.contains(" - cleanupTestCase(")) continue;
        ++functions;
        if (skip) ++skipped;
    }
    return functions > 0 && skipped == functions;
}

// The functions Qt Test runs, one "name()" a line as its "-functions" prints them: private slots
// without arguments, but for the set-up and clean-up slots and the data functions.
void printTestFunctions(const QObject& tests) {
    const QMetaObject* meta = tests.metaObject();
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() != QMetaMethod::Slot || method.access() != QMetaMethod::Private ||
            method.parameterCount() != 0 || method.returnType() != QMetaType::Void)
            continue;
        const QByteArray name = method.name();
        if (name.isEmpty() || name.endsWith("_data") || name == "initTestCase" || name == "cleanupTestCase" ||
            name == "init" || name == "cleanup")
            continue;
        std::printf("%s\n", method.methodSignature().constData());
    }
    std::fflush(stdout);
}
}  // namespace

int execTestsThenEndSdks(QObject* tests, int argc, char** argv) {
    // Qt Test answers "-functions" with exit(), past the destructors in main: every listing (the build
    // lists each program after linking it) left the program's temporary folders behind.
    if (listsFunctionsOnly(argc, argv)) {
        printTestFunctions(*tests);
        return 0;
    }
    // Unless the caller chose the logs, a TAP log beside the usual text one tells whether every
    // function skipped itself.
    QTemporaryDir logFolder;
    const bool watchSkips = !choosesOutput(argc, argv) && logFolder.isValid();
    const QString tapLog = logFolder.path() + "/run.tap";
    QByteArray tapOption = (tapLog + ",tap").toLocal8Bit();
    QByteArray textOption("-,txt");
    QByteArray outputFlag("-o");
    std::vector<char*> arguments(argv, argv + argc);
    if (watchSkips)
        arguments.insert(arguments.begin() + 1,
                         {outputFlag.data(), tapOption.data(), outputFlag.data(), textOption.data()});
    // What QTest::qExec does, with the SDKs' shut-down before the loggers go.
    QTest::qInit(tests, int(arguments.size()), arguments.data());
    const int failures = QTest::qRun();
    if (!g_moreClassesFollow) shutDownSdks();
    QTest::qCleanup();
    if (failures == 0 && watchSkips && everyFunctionSkipped(tapLog)) return kAllSkippedExitCode;
    return failures;
}
