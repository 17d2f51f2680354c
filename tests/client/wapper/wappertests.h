#pragma once

#include <QString>

// Each test class of this program, run by main() one after the other.
int runSigningTests(int argc, char** argv);
int runRecordTests(int argc, char** argv);
int runFrameTests(int argc, char** argv);

// The temporary application folder every test of this program runs in.
QString testApplicationFolder();
