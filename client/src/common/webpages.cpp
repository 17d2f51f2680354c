#include "common/webpages.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QOpenGLContext>
#include <QPluginLoader>
#include <QWidget>

#include "common/webpageview.h"

QT_BEGIN_NAMESPACE
// Qt's setter of the context every other GL context shares with (Qt WebEngine declares it the same way).
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
QT_END_NAMESPACE

namespace {

QOpenGLContext* sharedGlContext = nullptr;
WebPageFactory* loadedFactory = nullptr;

void deleteSharedGlContext() {
    qt_gl_set_global_share_context(nullptr);
    delete sharedGlContext;
    sharedGlContext = nullptr;
}

// Qt WebEngine hands its pages' pictures to the widgets through a GL context that the widgets' contexts
// share with, drawn in windows that GL can draw in. With Qt::AA_ShareOpenGLContexts set before the
// application object, Qt makes that context at start, which loads the GL driver (Mesa's llvmpipe
// without a GPU, about 50 MB) at every start. It is made here instead, before Qt WebEngine loads, as
// QtWebEngine::initialize() makes it; with the attribute then set, Qt WebEngine takes it as its own.
// Windows made from now on can hold GL widgets again (the program starts with raster-only windows).
void shareGlContexts() {
    QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets, false);
    if (QOpenGLContext::globalShareContext()) return;
    auto* context = new QOpenGLContext;
    context->setFormat(QSurfaceFormat::defaultFormat());
    if (context->create()) {
        sharedGlContext = context;
        qt_gl_set_global_share_context(context);
        // Deleted while the GUI's platform still exists.
        qAddPostRoutine(deleteSharedGlContext);
    } else {
        // Qt WebEngine then draws without the GPU process.
        qWarning() << "web pages: no GL context to share";
        delete context;
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

}  // namespace

bool WebPages::drawWithGl() {
    const QByteArray backend = qgetenv("QT_QUICK_BACKEND");
    return backend != "software" && backend != "softwarecontext";
}

WebPageFactory* WebPages::factory() {
    static bool tried = false;
    if (tried) return loadedFactory;
    tried = true;
    const QStringList folders = pluginFolders();
    for (const QString& folder : folders) {
        const QString path = QDir(folder).filePath(kPluginFile);
        if (!QFileInfo::exists(path)) continue;
        // In software, Qt WebEngine composes its pages without a GPU process and hands them over as
        // pictures: no GL context, no GL driver.
        if (drawWithGl()) shareGlContexts();
        QPluginLoader loader(path);
        loadedFactory = qobject_cast<WebPageFactory*>(loader.instance());
        if (loadedFactory) {
            qInfo() << "web pages: loaded" << path;
            return loadedFactory;
        }
        qWarning() << "web pages: cannot load" << path << loader.errorString();
    }
    qWarning() << "web pages: no" << kPluginFile << "in" << folders << "- web pages stay empty";
    return nullptr;
}

void WebPages::prepareWindow(QWidget* window) {
    if (window->windowHandle() || !drawWithGl()) return;
    // Qt gives a window the surface GL widgets need when it makes the window's QWindow, unless windows
    // are raster-only; the QWindow is made now, the native window with its first show.
    const bool rasterOnly = QCoreApplication::testAttribute(Qt::AA_ForceRasterWidgets);
    QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets, false);
    window->setAttribute(Qt::WA_NativeWindow);
    QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets, rasterOnly);
}

bool WebPages::isLoaded() { return loadedFactory != nullptr; }

QStringList WebPages::pluginFolders() {
    const QString program = QDir::cleanPath(QCoreApplication::applicationDirPath());
    QStringList folders{program};
#ifdef ZV_BUILD_TREE
    const QString tree = QDir::cleanPath(QStringLiteral(ZV_BUILD_TREE));
    if (program == tree || program.startsWith(tree + '/')) folders << QStringLiteral(ZV_WEB_PAGES_BUILD_FOLDER);
#endif
    folders.removeDuplicates();
    return folders;
}
