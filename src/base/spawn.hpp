#pragma once

// Runs a program by its argument vector, never through a shell, so no argument can change
// what runs.

#include "base/result.hpp"

#include <string>
#include <vector>

namespace qelt {

// Runs argv[0] (looked up on PATH) and waits; the exit status, or why it could not start.
Result<int> run_and_wait(const std::vector<std::string>& argv);

// Starts argv[0] detached in a new session (it outlives this process); its pid.
Result<int> spawn_detached(const std::vector<std::string>& argv);

} // namespace qelt
