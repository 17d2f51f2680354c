#pragma once

#include <QString>
#include <QStringList>

class WebPageFactory;

// Loads the web-pages plugin (the part of the client that holds Qt WebEngine) when the first web page
// is made, with the GL context that Qt WebEngine shares its pictures through.
class WebPages {
public:
    // The plugin's file, installed beside the program.
    static constexpr const char* kPluginFile = "libOrvaneWebPages.so";

    // The plugin's factory, loaded at the first call; null (with a log line) when it cannot be loaded.
    // A window that will hold web pages calls it before it is first shown: only windows made after
    // the load can show GL widgets (main() starts the program with raster-only windows). GUI thread
    // only.
    static WebPageFactory* factory();
    // Whether the plugin is loaded.
    static bool isLoaded();
    // Where the plugin is looked for: the program's folder; for a program of the build tree (the tests),
    // also the folder the build puts it in.
    static QStringList pluginFolders();
};
