#pragma once

// Runs a gst-launch style pipeline to its end, for the tests and benchmark programs that make media
// files with GStreamer's elements.

#include <string>

// False when the pipeline cannot be made, reports an error, or has not ended after `limitSeconds`;
// `error` (when given) then says why.
bool runPipeline(const std::string& description, int limitSeconds, std::string* error = nullptr);
