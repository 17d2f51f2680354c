#pragma once

// STAND-IN: the client is not linked to the capture engine yet. This file stands for the engine's
// header and answers as an engine with no source kinds would. It goes when the engine library is
// linked: its users include the engine's header instead.
inline bool obs_source_is_exist(const char* /*kind*/) { return false; }
