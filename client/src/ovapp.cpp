/*
 * Sets up the process surroundings: library paths, translations, style sheet and log, plus small
 * lookups for file names and the OpenGL choice. The init functions do not call each other, but
 * those for workspace, translations and skin work on the application object, which has to exist
 * first. A missing translation or style sheet does not stop the start.
 */
#include "ovapp.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLibraryInfo>
#include <QTranslator>

#include "common/moption.h"
#include "common/sidebysidewindows.h"
#include "common/widgetresources.h"
#include "wapper/apiwrapper.h"
#include "zvlog/zvlog.h"

namespace {

const char* const kTranslations[] = {":/translations/qt_zh_CN.qm", ":/translations/ovclient"};
const char kBaseStyleSheet[] = ":/qss/ovclient.qss";
const char kWhiteSkin[] = ":/qss/skin/skinwhite.qss";
const char kBlackSkin[] = ":/qss/skin/skinblack.qss";

// A resource's text, decoded as UTF-8 up to its first zero byte; empty when it cannot be read.
QString resourceText(const char* path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QString();
    const QByteArray bytes = file.readAll();
    return QString::fromUtf8(bytes.constData(), qstrnlen(bytes.constData(), bytes.size()));
}

}  // namespace

void OvApp::initWorkspace(int argc, char** argv) {
    // The program's own path (the cut at a backslash finds nothing on this platform): its folder is
    // where the client's own plug-ins would lie.
    QString program = argc > 0 ? QString::fromLocal8Bit(argv[0]) : QString();
    const int backslash = program.lastIndexOf('\\');
    if (backslash >= 0) program = program.left(backslash);
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    const QString qtPlugins = QLibraryInfo::location(QLibraryInfo::PluginsPath);
    // addLibraryPath puts a new path at the front but leaves a listed one where it is. Removing
    // Qt's plug-in folder first therefore moves it to the front.
    QCoreApplication::removeLibraryPath(qtPlugins);
    QCoreApplication::addLibraryPath(qtPlugins);
    QCoreApplication::addLibraryPath(QCoreApplication::applicationDirPath());
}

void OvApp::initTranslator() {
    zvInitWidgetResources();
    for (const char* path : kTranslations) {
        auto* translator = new QTranslator(qApp);
        // Qt searches the translator installed last first, so the client's texts take precedence
        // over Qt's own. load also tries the name with ".qm" added, which the second path relies
        // on.
        if (translator->load(path)) {
            QCoreApplication::installTranslator(translator);
        } else {
            qWarning() << "Translation not loaded:" << path;
        }
    }
}

void OvApp::initSkin() {
    zvInitWidgetResources();
    // A value that is not a number converts to 0 and so selects the black skin. Numbers other than
    // 0 and 1 leave the base style sheet alone.
    const int skinType = MOption::instance()->option("type", "skin").toInt();
    QString skin;
    if (skinType == 1) {
        skin = resourceText(kWhiteSkin);
    } else if (skinType == 0) {
        skin = resourceText(kBlackSkin);
    }
    qDebug() << "skinType" << skinType;
    // The skin follows the base because the later of two equally specific rules wins.
    qApp->setStyleSheet(resourceText(kBaseStyleSheet) + skin);
    // Passed as a function, so the account is read when it is called and not during this set-up.
    SideBySideWindows::install([] { return ApiWrapper::instance()->loginAccount(); });
}

void OvApp::initLog() {
    ZvLog* log = ZvLog::instance();
    log->startUpload();
    const QString dataPath = getDataPath();
    log->setUploadLogPath(dataPath + "/config/upload.ini");
    log->setClientVersion(get_jtc_version());
    log->install_log(ZvLog::clientLogFolder());
    log->removeSdkLogs(ZvLog::sdkLogFolder());
    log->setShowLog(true);
    log->setClientName(kClientName);
    log->startReport();
    log->setNameSpace(kNameSpace);
}

QString OvApp::fileExtFromFileName(const QString& name) {
    // Only the last dot counts: "a.tar.gz" gives "gz", and a name without a dot gives an empty
    // string.
    const int dot = name.lastIndexOf('.');
    return dot < 0 ? QString() : name.mid(dot + 1);
}

QString OvApp::docTypeFromFileName(const QString& name) {
    static const QHash<QString, QString> types{{"doc", "doc"}, {"docx", "doc"}, {"xls", "xls"}, {"xlsx", "xls"},
                                               {"pdf", "pdf"}, {"jpg", "img"},  {"png", "img"}, {"jpeg", "img"},
                                               {"bmp", "img"}, {"tiff", "img"}, {"ppt", "ppt"}, {"pptx", "ppt"}};
    // "plan.docx" gives "docx" and then "doc". An extension that is not in the table gives an
    // empty string.
    return types.value(fileExtFromFileName(name));
}

// On false the attribute is left untouched, so the caller has to test the result. Qt needs these
// attributes set before the application object is built.
bool OvApp::openGlAttribute(int softwareOpenGL, Qt::ApplicationAttribute& attribute) {
    if (softwareOpenGL == 0) {
        attribute = Qt::AA_UseOpenGLES;
        return true;
    }
    if (softwareOpenGL == 2) {
        attribute = Qt::AA_UseSoftwareOpenGL;
        return true;
    }
    return false;
}
