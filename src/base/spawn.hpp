#pragma once

// Runs a program by its argument vector, never through a shell, so no argument can change
// what runs.

#include "base/result.hpp"

#include <string>
#include <vector>

namespace qelt {

// Runs argv[0] (looked up on PATH) and waits; the exit status, or why it could not start.
Result<int> run_and_wait(const std::vector<std::string>& argv);

// Whether `program` is an executable file in one of the folders of `path_env` (a PATH value).
bool on_path(const std::string& program, const char* path_env);

// Starts argv[0] detached in a new session (it outlives this process); its pid.
Result<int> spawn_detached(const std::vector<std::string>& argv);

} // namespace qelt
