#include "clienttestmain.h"

#include "common/moption.h"

namespace {
QString g_applicationFolder;
}

ClientTestFolders::ClientTestFolders(ConfigHome configHome) : m_ownConfigHome(configHome == OwnConfigHome) {
    if (!isValid()) return;
    if (m_ownConfigHome) qputenv("XDG_CONFIG_HOME", m_configHome.path().toUtf8());
    g_applicationFolder = m_applicationFolder.path();
    setAppDataPathForTesting(g_applicationFolder);
}

ClientTestFolders::~ClientTestFolders() { g_applicationFolder.clear(); }

bool ClientTestFolders::isValid() const {
    return m_applicationFolder.isValid() && (!m_ownConfigHome || m_configHome.isValid());
}

QString testApplicationFolder() { return g_applicationFolder; }

int runTestClasses(int argc, char** argv, std::initializer_list<TestClassRunner> runners) {
    int failures = 0;
    for (TestClassRunner run : runners) failures += run(argc, argv);
    return failures;
}
