/*
 * Sorts incoming addresses into sign-in, show-main and ignore, and picks such an address out of a
 * launch's arguments. The steps differ on case: classification lowers the scheme, while the
 * argument search takes only a lower-case "qelt:" at the start.
 */
#include "main/desktop/deep_links.hpp"

#include <gtest/gtest.h>

namespace qelt::host {
namespace {

TEST(DeepLinks, Classification) {
    using namespace deep_link;
    EXPECT_EQ(classify_deep_link("qelt://auth?state=x&code=y"), Kind(SignIn{"qelt://auth?state=x&code=y"}));
    // The word after the scheme counts as "auth" whether it stands as host or as path.
    EXPECT_EQ(classify_deep_link("qelt:auth"), Kind(SignIn{"qelt:auth"}));
    EXPECT_EQ(classify_deep_link("qelt:///auth/"), Kind(SignIn{"qelt:///auth/"}));
    EXPECT_EQ(classify_deep_link("QELT://auth"), Kind(SignIn{"qelt://auth"}));
    EXPECT_EQ(classify_deep_link("qelt://open"), Kind(ShowMain{}));
    // The name must match whole; a longer one only shows the main window.
    EXPECT_EQ(classify_deep_link("qelt://authx"), Kind(ShowMain{}));
    EXPECT_EQ(classify_deep_link("https://auth/"), Kind(Ignore{}));
    EXPECT_EQ(classify_deep_link("::"), Kind(Ignore{}));
}

TEST(DeepLinks, SecondLaunchArgument) {
    EXPECT_EQ(deep_link_argument({"/usr/bin/qelt-desktop", "qelt://auth?state=x&code=y"}),
              "qelt://auth?state=x&code=y");
    EXPECT_EQ(deep_link_argument({"--hidden"}), std::nullopt);
    EXPECT_EQ(deep_link_argument({"QELT://auth"}), std::nullopt);
    EXPECT_EQ(deep_link_argument({"qelt", "xqelt:auth"}), std::nullopt);
    EXPECT_EQ(deep_link_argument({"qelt:a", "qelt:b"}), "qelt:a");
}

} // namespace
} // namespace qelt::host
