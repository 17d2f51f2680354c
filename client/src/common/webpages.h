#pragma once

#include <QString>
#include <QStringList>

class QWidget;
class WebPageFactory;

// Loads the web-pages plugin (the part of the client that holds Qt WebEngine) when the first web page
// is made, with the GL context that Qt WebEngine shares its pictures through; where pages draw in
// software (no GPU, presetLibraryEnvironment()), without one.
class WebPages {
public:
    // The plugin's file, installed beside the program.
    static constexpr const char* kPluginFile = "libOrvaneWebPages.so";

    // The plugin's factory, loaded at the first call; null (with a log line) when it cannot be loaded.
    // Only windows made after the load, or made with prepareWindow(), can show GL widgets (main()
    // starts the program with raster-only windows). GUI thread only.
    static WebPageFactory* factory();
    // Makes `window` (a top-level not yet made) with a surface that a page's GL picture can show in,
    // without loading the plugin: for a window that is to show web pages later and cannot be made anew
    // then (the classroom's: the recorder captures it by id). It loads the GL driver, not Qt WebEngine.
    // Nothing to do where pages draw in software.
    static void prepareWindow(QWidget* window);
    // Whether pages draw through GL: unless QT_QUICK_BACKEND names Qt Quick's software back-end.
    static bool drawWithGl();
    // Whether the plugin is loaded.
    static bool isLoaded();
    // Where the plugin is looked for: the program's folder; for a program of the build tree (the tests),
    // also the folder the build puts it in.
    static QStringList pluginFolders();
};
