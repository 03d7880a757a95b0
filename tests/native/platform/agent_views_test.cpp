// The page an agent view shows when a page did not load.

#include <gtest/gtest.h>

#include "platform/agent_views.hpp"

namespace qelt::platform {
namespace {

TEST(AgentLoadFailurePage, SaysWhyInRussianAndShowsTheAddressEscaped) {
    const auto page =
        load_failure_page("https://no.such.host/a?b=<script>x</script>&c=\"d\"", LoadFailure::network);
    EXPECT_NE(page.find("<title>Страница не открылась</title>"), std::string::npos);
    EXPECT_NE(page.find("Сайт не отвечает или такого адреса нет"), std::string::npos);
    EXPECT_NE(page.find("https://no.such.host/a?b=&lt;script&gt;x&lt;/script&gt;&amp;c=&quot;d&quot;"),
              std::string::npos);
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    // No script of its own, and nothing it could load.
    EXPECT_NE(page.find("default-src 'none'"), std::string::npos);

    EXPECT_NE(load_failure_page("https://x/", LoadFailure::certificate).find("сертификат"),
              std::string::npos);
    EXPECT_NE(load_failure_page("https://x/", LoadFailure::other).find("не смог загрузить"),
              std::string::npos);
}

} // namespace
} // namespace qelt::platform
