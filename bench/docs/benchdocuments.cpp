/*
 * Runs the fixture script with python3 through runProgram and reduces the outcome to true or
 * false; on failure the error text goes to stderr.
 */
#include "benchdocuments.h"

#include <chrono>
#include <cstdio>

#include "docs/childprocess.h"

bool makeBenchDocuments(const std::string& folder) {
    orvane::localserver::ChildProcess::Launch make;
    make.argv = {"/usr/bin/python3", ORVANE_DOCS_FIXTURE_SCRIPT, "--bench", folder};
    std::string output, error;
    if (orvane::localserver::runProgram(make, std::chrono::milliseconds(60000), output, error)) return true;
    std::fprintf(stderr, "fixtures: %s\n", error.c_str());
    return false;
}
