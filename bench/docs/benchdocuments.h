#pragma once

#include <string>

// Makes the documents the document benchmarks convert (presentations of 3, 20 and 30 slides, a
// 50-page PDF) in `folder`, with the document tests' fixture script; says why not on stderr.
bool makeBenchDocuments(const std::string& folder);
