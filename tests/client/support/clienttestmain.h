// The shared start of the client test programs that run several test classes in one process: a
// temporary application folder (and, where the program asks, a temporary per-user configuration folder,
// where the client log writes), then each class's runner in turn.
#pragma once

#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <initializer_list>

class ClientTestFolders {
public:
    enum ConfigHome { SharedConfigHome, OwnConfigHome };
    // Call before the application object exists: the configuration folder is read when it starts.
    explicit ClientTestFolders(ConfigHome configHome = SharedConfigHome);
    ~ClientTestFolders();
    ClientTestFolders(const ClientTestFolders&) = delete;
    ClientTestFolders& operator=(const ClientTestFolders&) = delete;

    bool isValid() const;

private:
    QTemporaryDir m_configHome;
    QTemporaryDir m_applicationFolder;
    bool m_ownConfigHome;
};

// The folder of the running program's ClientTestFolders.
QString testApplicationFolder();

// Whether the command line names test functions and each has "Realtime" in its name: such a run
// (one CTest entry per function) makes the process's singletons with the product's timings, any other
// run with short ones.
bool runsOnlyRealtimeFunctions(int argc, char** argv);

using TestClassRunner = int (*)(int argc, char** argv);
// Runs every runner, even after a failure; returns the number of failed tests.
int runTestClasses(int argc, char** argv, std::initializer_list<TestClassRunner> runners);

// A program of one test class: its folders, its application object (QCoreApplication for the base
// library, QApplication for widgets), then the class.
template <class Application, class TestClass>
int runTestClassInFolders(int argc, char** argv,
                          ClientTestFolders::ConfigHome configHome = ClientTestFolders::SharedConfigHome) {
    ClientTestFolders folders(configHome);
    if (!folders.isValid()) return 1;
    Application app(argc, argv);
    TestClass tests;
    return QTest::qExec(&tests, argc, argv);
}
