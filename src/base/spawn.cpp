/*
 * Starts programs with posix_spawnp and turns a failed start into an error text that names the
 * program. Both starters refuse an empty argv, build the argument array with c_argv and pass on
 * this process's environment. One then waits for the child and reads its status, the other returns
 * the pid at once.
 */
#include "base/spawn.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qelt {
namespace {

// The pointers borrow from argv, which must stay alive and unchanged while they are used. The
// final null ends the array.
std::vector<char*> c_argv(const std::vector<std::string>& argv) {
    std::vector<char*> out;
    for (const auto& a : argv) {
        out.push_back(const_cast<char*>(a.c_str()));
    }
    out.push_back(nullptr);
    return out;
}

} // namespace

Result<int> run_and_wait(const std::vector<std::string>& argv) {
    if (argv.empty()) {
        return fail("no program to run");
    }
    auto args = c_argv(argv);
    pid_t pid = 0;
    // posix_spawnp returns its error number instead of setting errno, hence strerror(rc).
    int rc = ::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
    if (rc != 0) {
        return fail(argv[0] + ": " + std::strerror(rc));
    }
    int status = 0;
    // A signal can interrupt the wait while the child still runs, so EINTR means wait again.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return fail(argv[0] + ": " + std::strerror(errno));
        }
    }
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    return fail(argv[0] + " ended by signal " + std::to_string(WTERMSIG(status)));
}

bool on_path(const std::string& program, const char* path_env) {
    const std::string path = path_env ? path_env : "";
    std::size_t start = 0;
    while (start <= path.size()) {
        auto colon = path.find(':', start);
        auto dir = path.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        // Empty entries, as in "/bin::/usr/bin", are skipped and not taken as the current folder.
        if (!dir.empty() && ::access((std::filesystem::path(dir) / program).c_str(), X_OK) == 0) {
            return true;
        }
        if (colon == std::string::npos) {
            break;
        }
        start = colon + 1;
    }
    return false;
}

Result<int> spawn_detached(const std::vector<std::string>& argv) {
    if (argv.empty()) {
        return fail("no program to run");
    }
    auto args = c_argv(argv);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    int rc = ::posix_spawnp(&pid, args[0], nullptr, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        return fail(argv[0] + ": " + std::strerror(rc));
    }
    return pid;
}

} // namespace qelt
