#pragma once

namespace zvcrash {

// Starts `program` (an absolute path; no PATH search, no shell) with `argv` (argv[0] first, ending with
// a null pointer) in a session of its own, so that it outlives the caller, and with the caller's
// environment. Async-signal-safe: meant for crash handlers. Returns whether the program was executed.
bool startDetachedProcess(const char* program, char* const argv[]);
// The same with the environment `envp` (null-terminated "NAME=value" texts) instead of the caller's.
bool startDetachedProcess(const char* program, char* const argv[], char* const envp[]);

}  // namespace zvcrash
