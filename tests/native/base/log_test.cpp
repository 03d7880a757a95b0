/*
 * Checks that concurrent writers to the stderr sink don't mix their lines and that control
 * characters come out escaped. CapturedStderr swaps descriptor 2 for a file, which catches output
 * however it reaches the descriptor. The writers must be joined before text() is called, because
 * text() puts the real stderr back before it reads the file.
 */
#include "base/log.hpp"

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qelt {
namespace {

// Points file descriptor 2 at a temporary file for the life of the object.
class CapturedStderr {
  public:
    CapturedStderr() : path_(::testing::TempDir() + "qelt-stderr-" + std::to_string(::getpid())) {
        // Text still buffered in stdio belongs to the old stderr, so it goes out before the
        // switch.
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~CapturedStderr() {
        restore();
        std::remove(path_.c_str());
    }
    std::string text() {
        restore();
        std::ifstream in(path_);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

  private:
    void restore() {
        // Both text() and the destructor come here. The -1 left by the first call makes the second
        // do nothing, so no descriptor is closed twice.
        if (saved_ >= 0) {
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
            saved_ = -1;
        }
    }
    std::string path_;
    int saved_ = -1;
};

TEST(StderrLogSink, WritesWholeLinesEvenFromManyThreads) {
    CapturedStderr captured;
    std::vector<std::thread> writers;
    const std::string long_text(5000, 'x');
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                stderr_log().line("[t" + std::to_string(t) + "] " + long_text);
            }
        });
    }
    for (auto& w : writers) {
        w.join();
    }
    std::istringstream lines(captured.text());
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        // The prefix "[t0] " is 5 characters, so a whole line has 5 + 5000 = 5005.
        ASSERT_EQ(line.size(), 5 + long_text.size()) << "a line was cut or mixed with another";
        ASSERT_EQ(line.substr(5), long_text);
    }
    EXPECT_EQ(count, 200);
}

TEST(EscapeLineBreaks, KeepsTextOnOneLine) {
    using namespace std::string_view_literals;
    // The view literal keeps the embedded NUL, where a plain C string would end. U+2027, just
    // before the escaped U+2028, must pass unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {"a\r\nb\nc", "a\\r\\nb\\nc"},
        {"plain \t text", "plain \\t text"},
        {"", ""},
        {"\x1b[31mred\x1b]0;title\x07", "\\x1b[31mred\\x1b]0;title\\x07"},
        {std::string("nul\0bs\b vt\v ff\f del\x7f"sv), "nul\\x00bs\\x08 vt\\x0b ff\\x0c del\\x7f"},
        {"nel\u0085csi\u009b", "nel\\u0085csi\\u009b"},
        {"ls\u2028ps\u2029", "ls\\u2028ps\\u2029"},
        {"Привет, €\u2027", "Привет, €\u2027"},
    };
    for (const auto& [text, want] : cases)
        EXPECT_EQ(escape_line_breaks(text), want) << text;
}

} // namespace
} // namespace qelt
