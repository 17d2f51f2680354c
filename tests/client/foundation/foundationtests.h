#pragma once

#include <QString>

#include "clienttestmain.h"

// Each test class of this program, run by main() one after the other.
int runMOptionTests(int argc, char** argv);
int runPathSettingsTests(int argc, char** argv);
int runMiscTests(int argc, char** argv);
int runSysInfoTests(int argc, char** argv);
int runQBreakpadHandlerTests(int argc, char** argv);
int runOutsideProgramTests(int argc, char** argv);
int runServerConfigTests(int argc, char** argv);
