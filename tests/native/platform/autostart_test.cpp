/*
 * Checks that the XDG autostart entry is written, recognised and removed, using a temporary folder
 * named after the process.
 */
#include "platform/svc_autostart.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace qelt::platform {
namespace {

TEST(XdgAutostart, AnEntryWhoseCommandEndsInHidden) {
    const auto folder =
        fs::temp_directory_path() / ("caps-autostart-" + std::to_string(::getpid())) / "autostart";
    fs::remove_all(folder.parent_path());
    XdgAutostart autostart(folder, "/opt/Qelt $1/qelt-desktop");
    EXPECT_EQ(autostart.is_enabled().value(), false);

    ASSERT_TRUE(autostart.enable());
    std::ifstream in(autostart.entry_path());
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
    // The space in the path calls for quotes, and inside them the desktop entry format wants "$"
    // escaped, so "$1" is written as "\$1".
    EXPECT_NE(text.find("Exec=\"/opt/Qelt \\$1/qelt-desktop\" --hidden\n"), std::string::npos) << text;
    EXPECT_EQ(autostart.is_enabled().value(), true);

    // An entry that another tool switched off, or one without "--hidden", does not count.
    std::ofstream(autostart.entry_path()) << text << "Hidden=true\n";
    EXPECT_EQ(autostart.is_enabled().value(), false);
    std::ofstream(autostart.entry_path()) << "[Desktop Entry]\nExec=/usr/bin/qelt-desktop\n";
    EXPECT_EQ(autostart.is_enabled().value(), false);

    // The file on disk is now the foreign entry without "--hidden"; disable removes it all the
    // same, although is_enabled reported false.
    ASSERT_TRUE(autostart.disable());
    EXPECT_FALSE(fs::exists(autostart.entry_path()));
    EXPECT_EQ(autostart.is_enabled().value(), false);
    EXPECT_TRUE(autostart.disable()); // nothing to remove is fine
    fs::remove_all(folder.parent_path());
}

} // namespace
} // namespace qelt::platform
