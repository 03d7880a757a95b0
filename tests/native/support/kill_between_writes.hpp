#pragma once

// The crash-safety check of a file writer: a child process rewrites the file with two contents in
// turn until it is killed (SIGKILL, at a later moment each round); after every kill the file must
// hold one of the two contents whole, never a mix or a cut.

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qelt::testing {

inline void expect_whole_after_kills(const std::filesystem::path& file,
                                     const std::function<void(const std::string&)>& write, int rounds = 12) {
    const std::string first = "[\"" + std::string(1 << 20, 'a') + "\"]";
    const std::string second = "[\"" + std::string(1 << 19, 'b') + "\"]";
    write(first);
    for (int round = 0; round < rounds; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0;; ++i)
                write(i % 2 ? first : second);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(3 + round * 4));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        const auto found = text.str();
        EXPECT_TRUE(found == first || found == second)
            << file.filename() << " round " << round << ": " << found.size() << " bytes";
    }
}

} // namespace qelt::testing
