#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QIcon>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "common/accessiblebuttons.h"
#include "common/banner.h"
#include "common/clientservices.h"
#include "common/desktopbrowser.h"
#include "common/moption.h"
#include "common/processenvironment.h"
#include "ovapp.h"
#include "ovgui.h"
#include "ovsingleapplication.h"
#include "settings/devicesettings.h"
#include "updaterwapper.h"
#include "wapper/apiwrapper.h"
#include "wapper/desktophostinfo.h"
#include "wapper/sdkshutdown.h"
#include "widgets/videowidget.h"
#include "zvlog/zvlog.h"
#include "zvsdkowner.h"

namespace {

// How long a second start waits for the running instance to take its message.
constexpr int kSecondStartMessageTimeoutMs = 5000;
constexpr const char* kSecondStartMessage = "test";

// malloc arenas: by default each new thread may take one of its own (up to eight per core). The media
// engine's threads, new with each class, did, and what a class freed stayed behind in their arenas: the
// client's memory grew by 4-6 MB with each class. Two keep it flat (and 20 MB lower after a class) at no
// measurable cost in class.
constexpr int kMallocArenas = 2;

// The folder that holds the program, before the application object exists.
QString programFolder() { return QFileInfo(QFileInfo("/proc/self/exe").symLinkTarget()).absolutePath(); }

// "--profile DIR": a folder of its own for "setting.ini", "device.ini", logs, recordings and the
// single-instance lock, so a second client (the demo student) runs beside the first on one machine.
// Empty without the option.
QString profileFolder(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (QString::fromLocal8Bit(argv[i]) != "--profile") continue;
        const QString dir = QFileInfo(QString::fromLocal8Bit(argv[i + 1])).absoluteFilePath();
        QDir().mkpath(dir);
        return dir;
    }
    return QString();
}

}  // namespace

int main(int argc, char** argv) {
    // The library's parts and threads: shut down as the event loop ends (shutDownSdksOnQuit below),
    // destroyed when main returns, the media side first.
    const zuva::ZvSdkOwner sdkOwner;
    presetLibraryEnvironment();
#ifdef __GLIBC__
    // Before other threads start; MALLOC_ARENA_MAX, when set, holds.
    if (!qEnvironmentVariableIsSet("MALLOC_ARENA_MAX")) mallopt(M_ARENA_MAX, kMallocArenas);
#endif
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    qputenv("QT_BEARER_POLL_TIMEOUT", "10000000");
    const QString profile = profileFolder(argc, argv);
    if (!profile.isEmpty()) setProfileFolder(profile);
    // The render settings apply before the application object exists.
    DeviceSettings deviceSettings((profile.isEmpty() ? programFolder() : profile) + "/device.ini");
    VideoWidget::setRgbMode(deviceSettings.videoOpenGL());
    Qt::ApplicationAttribute openGl = Qt::AA_UseDesktopOpenGL;
    if (OvApp::openGlAttribute(deviceSettings.softwareOpenGL(), openGl)) QCoreApplication::setAttribute(openGl);
    // No GL until the first web page: Qt::AA_ShareOpenGLContexts, set now, would make Qt create the shared
    // GL context at once, and windows that GL may draw in load the GL driver when they are made (Mesa's
    // llvmpipe without a GPU: about 50 MB and a tenth of a second). The web pages' loader (WebPages)
    // makes the context and sets the attributes back before Qt WebEngine loads.
    QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets);

    OvSingleApplication app(argc, argv, QStringLiteral("OrvaneClient"), profile);
    // The client's objects with threads, sockets and files: made on first use, ended within one quit
    // deadline and destroyed before the application object, the log (made here, first) last.
    ClientServices services;
    ZvLog::instance();
    // Windows come and go: the home page closes for a re-login after a kick-off and hides during a
    // lesson. The client quits on its own explicit paths (rejected login, the home page's close).
    app.setQuitOnLastWindowClosed(false);
    if (app.isRunning()) {
        app.sendMessage(kSecondStartMessage, kSecondStartMessageTimeoutMs);
        return 0;
    }
    // The SDKs' threads end with the event loop, the media side first.
    shutDownSdksOnQuit(&app);
    // The running instance raises no window; it only notes the second start.
    QObject::connect(&app, &OvSingleApplication::messageReceived,
                     [](const QString& text) { qDebug() << "Message from a second start:" << text; });

    AccessibleButtons::install();
    DesktopBrowser::install();
    DesktopHostInfo::install();
    ApiWrapper::instance()->callUploadBigData({{"event", "start"},
                                               {"entry", "2"},
                                               {"action", "1"},
                                               {"etts", QString::number(QDateTime::currentMSecsSinceEpoch())}});

    OvApp::initWorkspace(argc, argv);
    UpdaterWapper::runUpdater();
    OvApp::initTranslator();
    QApplication::setWindowIcon(QIcon(":/logo2"));
    OvApp::initSkin();
    OvApp::initLog();
    Banner::getBanners();
    OvGui::instance()->startUi(false);
    qDebug() << "Event loop starts";
    const int result = app.exec();
    qDebug() << "Event loop ended with" << result;
    ZvLog::instance()->startUpload();
    return result;
}
