#pragma once

#include <QString>

#include "clienttestmain.h"

// Each test class of this program, run by main() one after the other.
int runSigningTests(int argc, char** argv);
int runRecordTests(int argc, char** argv);
int runFrameTests(int argc, char** argv);
