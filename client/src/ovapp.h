#pragma once

#include <QString>
#include <Qt>

// The application set-up steps of the start-up (working folder and library paths, translators, style
// sheet, log). Static operations only. The document code's file-name helpers are common/documenttype.
class OvApp {
public:
    OvApp() = default;

    static void initWorkspace(int argc, char** argv);
    static void initTranslator();
    static void initSkin();
    static void initLog();

    // The OpenGL back-end for "device.ini"'s "USE_OPENGL": 0 OpenGL ES, 2 software; false for any
    // other value (desktop OpenGL, no attribute).
    static bool openGlAttribute(int softwareOpenGL, Qt::ApplicationAttribute& attribute);

    // The client's name in logs and its log namespace.
    static constexpr const char* kClientName = "OrvaneClient";
    static constexpr const char* kNameSpace = "orvane";
};
