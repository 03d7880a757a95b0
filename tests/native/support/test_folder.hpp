/*
 * Ties a directory below the system's temporary folder to the lifetime of one object.
 */
#pragma once

// A fresh folder for one test, named after the test and the process, removed afterwards.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace qelt::testing {

class TestFolder {
  public:
    explicit TestFolder(const std::string& prefix) {
        // Null outside a running test, for example in suite-wide set-up; the name then ends in
        // "suite".
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::filesystem::temp_directory_path() /
                (prefix + "-" + std::to_string(::getpid()) + "-" + (test ? test->name() : "suite"));
        // Clears what a killed process with the same ID may have left.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TestFolder() {
        // Keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

} // namespace qelt::testing
